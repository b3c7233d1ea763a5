# Shared setup of the adenine-thymine benchmark scripts, sourced by each of them after `set -e`
# with `here` set to the script's directory; the script's first argument (if any) is the build
# directory. Sets `build`, `work` (a temporary directory removed on exit) and `atoms` (the
# molecule lines of the script's adenine-thymine.xyz, after its two header lines).
build=$(cd "${1:-$here/../../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
atoms=$(tail -n +3 "$here/adenine-thymine.xyz")

# tarnu_input NAME TASK: writes $work/NAME.inp with the task line TASK (e.g. "energy hf"), the
# molecule and the def2-SVP basis; the caller appends any further blocks.
tarnu_input() {
  cat > "$work/$1.inp" <<INPUT
task
  $2
end
mol
$atoms
end
basis
  def2-svp
end
INPUT
}

# clock_start, then clock_seconds: the wall seconds between the two.
clock_start() {
  clock_started=$(date +%s.%N)
}
clock_seconds() {
  clock_ended=$(date +%s.%N)
  awk "BEGIN{print $clock_ended - $clock_started}"
}

# have_psi4: whether Debian's psi4 is on PATH.
have_psi4() {
  command -v psi4 > /dev/null 2>&1
}

# psi4_input: writes the head of psi.in (in the current directory): the molecule as given, the
# def2-SVP basis with spherical functions and direct SCF with exact integrals throughout; the
# caller appends its convergence settings and the computation.
psi4_input() {
  cat > psi.in <<INPUT
memory 8 gb
molecule {
0 1
$atoms
no_com
no_reorient
symmetry c1
}
set basis def2-svp
set scf_type direct
set df_scf_guess false
set puream true
INPUT
}

# psi4_hf_input: psi.in for the RHF energy (psi4_input's head, e_convergence and
# d_convergence 1e-6).
psi4_hf_input() {
  psi4_input
  cat >> psi.in <<INPUT
set e_convergence 1e-6
set d_convergence 1e-6
energy('scf')
INPUT
}

# run_psi4: runs psi.in into psi.out with $threads threads; sets psi_time to its wall seconds.
run_psi4() {
  clock_start
  OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=$threads psi4 -n $threads psi.in psi.out > /dev/null 2>&1
  psi_time=$(clock_seconds)
}

# print_psi4_ratio: the line comparing tarnu_time with psi_time.
print_psi4_ratio() {
  awk "BEGIN{printf \"ratio tarnu/psi4: %.2f\\n\", $tarnu_time / $psi_time}"
}
