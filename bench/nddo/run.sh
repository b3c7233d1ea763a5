#!/bin/sh
# PM6 energy and gradient of an all-anti n-alkane (by default C40H82: 122 atoms, 242 orbitals) built by
# make_alkane.py: wall time of tarnu ("grad pm6") and, when Debian's mopac is installed, of
# MOPAC on the same geometry (PM6 1SCF GRAD NOMM), side by side. The two programs run in turn,
# `runs` times each (the machine may be shared and its load change from one second to the
# next); every run is printed, and the ratio compares the fastest run of each.
#
#   bench/nddo/run.sh [build directory] [threads] [runs] [carbons]   (defaults: build, 1, 7, 40)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
threads=${2:-1}
runs=${3:-7}
carbons=${4:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_alkane.py" "$carbons" > "$work/alkane.xyz"
{
  printf 'task\n  grad pm6\nend\nmol\n'
  cat "$work/alkane.xyz"
  printf 'end\nNDDO\n  print_level printdetails\nend\n'
} > "$work/alkane.inp"

have_mopac=no
if command -v mopac > /dev/null 2>&1; then
  have_mopac=yes
  {
    echo "PM6 1SCF GRAD NOMM THREADS=$threads"
    echo "n-alkane with $carbons carbons"
    echo
    awk '{printf "%s %s 1 %s 1 %s 1\n", $1, $2, $3, $4}' "$work/alkane.xyz"
  } > "$work/alkane.mop"
fi

# seconds START END: the difference of two `date +%s.%N` readings.
seconds() {
  awk "BEGIN{print $2 - $1}"
}

cd "$work"
tarnu_best="" mopac_best=""
run=1
while [ "$run" -le "$runs" ]; do
  start=$(date +%s.%N)
  "$build/tarnu" alkane.inp -n "$threads" > alkane.log 2> alkane.err
  end=$(date +%s.%N)
  t=$(seconds "$start" "$end")
  heat=$(grep "Final total energy" alkane.log | awk '{print $4}')
  engine=$(grep "Total NDDO time" alkane.log | awk '{print $5}')
  printf 'run %d tarnu: heat of formation %s kcal/mol, %.3f s wall (engine %s s, %s thread(s))\n' \
    "$run" "$heat" "$t" "$engine" "$threads"
  tarnu_best=$(awk "BEGIN{b = \"$tarnu_best\"; print (b == \"\" || $t < b + 0) ? $t : b}")
  if [ "$have_mopac" = yes ]; then
    start=$(date +%s.%N)
    mopac alkane.mop > /dev/null 2>&1
    end=$(date +%s.%N)
    t=$(seconds "$start" "$end")
    mopac_heat=$(grep "FINAL HEAT OF FORMATION" alkane.out | awk '{print $6}')
    printf 'run %d mopac: heat of formation %s kcal/mol, %.3f s wall (%s thread(s))\n' "$run" \
      "$mopac_heat" "$t" "$threads"
    mopac_best=$(awk "BEGIN{b = \"$mopac_best\"; print (b == \"\" || $t < b + 0) ? $t : b}")
  fi
  run=$((run + 1))
done

printf 'tarnu fastest of %d: %.3f s wall\n' "$runs" "$tarnu_best"
if [ "$have_mopac" = yes ]; then
  printf 'mopac fastest of %d: %.3f s wall\n' "$runs" "$mopac_best"
  awk "BEGIN{printf \"ratio tarnu/mopac: %.2f\\n\", $tarnu_best / $mopac_best}"
else
  echo "mopac is not installed: no comparison."
fi
