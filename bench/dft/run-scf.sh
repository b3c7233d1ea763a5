#!/usr/bin/env bash
# HF and B3LYP energies of the adenine-thymine pair in def2-SVP with THREADS threads (8), and
# the same B3LYP energy by Psi4 (its default grid, scf_type direct without density-fitted
# pre-iterations) when psi4 is installed; prints the wall times and their ratio.
# Usage: bench/dft/run-scf.sh [build-dir]   (default: build-bench beside the sources)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
threads="${THREADS:-8}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNU_BUILD_BENCH=ON \
  -DTARNU_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j6 --target bench-ks > /dev/null
work="$build/bench-ks-work"
mkdir -p "$work"
cd "$work"
{
  printf 'task\n  energy b3lyp\nend\nmol\n'
  tail -n +3 "$here/adenine-thymine.xyz"
  printf 'end\nbasis\n  %s\nend\nscf\n  energy_cov 1e-8\n  density_cov 1e-6\nend\n' \
    "$root/data/basis/def2-svp"
} > at.inp
wall() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }
t_hf=$(METHOD=hf OPENBLAS_NUM_THREADS=1 wall "$build/bench/dft/bench-ks" at.inp -n "$threads")
t_ks=$(METHOD=b3lyp OPENBLAS_NUM_THREADS=1 wall "$build/bench/dft/bench-ks" at.inp -n "$threads")
echo "HF/def2-SVP    ($threads threads): $t_hf s"
echo "B3LYP/def2-SVP ($threads threads): $t_ks s"
echo "B3LYP / HF: $(python3 -c "print('%.2f' % ($t_ks / $t_hf))")"
if command -v psi4 > /dev/null; then
  {
    echo "memory 4 GB"
    echo "molecule {"
    echo "0 1"
    tail -n +3 "$here/adenine-thymine.xyz"
    printf 'units angstrom\nno_com\nno_reorient\nsymmetry c1\n}\n'
    printf 'set basis def2-svp\nset scf_type direct\nset df_scf_guess false\n'
    printf 'set e_convergence 1e-8\nset d_convergence 1e-6\nenergy("b3lyp")\n'
  } > at-psi4.dat
  t_psi4=$(OPENBLAS_NUM_THREADS=1 wall psi4 -n "$threads" at-psi4.dat at-psi4.out)
  echo "Psi4 B3LYP/def2-SVP ($threads threads): $t_psi4 s"
  echo "ours / Psi4: $(python3 -c "print('%.2f' % ($t_ks / $t_psi4))")"
fi
