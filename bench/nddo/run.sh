#!/bin/sh
# PM6 energy and gradient of an all-anti n-alkane C40H82 (122 atoms, 202 orbitals) built by
# make_alkane.py: wall time of tarnu ("grad pm6") and, when Debian's mopac is installed, of
# MOPAC on the same geometry (PM6 1SCF GRAD NOMM), side by side.
#
#   bench/nddo/run.sh [build directory] [threads]      (defaults: build, 1)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
threads=${2:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_alkane.py" 40 > "$work/alkane.xyz"
{
  printf 'task\n  grad pm6\nend\nmol\n'
  cat "$work/alkane.xyz"
  printf 'end\nNDDO\n  print_level printdetails\nend\n'
} > "$work/alkane.inp"

cd "$work"
start=$(date +%s.%N)
"$build/tarnu" alkane.inp -n "$threads" > alkane.log 2> alkane.err
end=$(date +%s.%N)
tarnu_time=$(awk "BEGIN{print $end - $start}")
heat=$(grep "Final total energy" alkane.log | awk '{print $4}')
engine=$(grep "Total NDDO time" alkane.log | awk '{print $5}')
printf 'tarnu: heat of formation %s kcal/mol, %.2f s wall (engine %s s, %s thread(s))\n' \
  "$heat" "$tarnu_time" "$engine" "$threads"

if command -v mopac > /dev/null 2>&1; then
  {
    echo "PM6 1SCF GRAD NOMM THREADS=$threads"
    echo "n-alkane C40H82"
    echo
    awk '{printf "%s %s 1 %s 1 %s 1\n", $1, $2, $3, $4}' alkane.xyz
  } > alkane.mop
  start=$(date +%s.%N)
  mopac alkane.mop > /dev/null 2>&1
  end=$(date +%s.%N)
  mopac_time=$(awk "BEGIN{print $end - $start}")
  mopac_heat=$(grep "FINAL HEAT OF FORMATION" alkane.out | awk '{print $6}')
  printf 'mopac: heat of formation %s kcal/mol, %.2f s wall (%s thread(s))\n' "$mopac_heat" \
    "$mopac_time" "$threads"
  awk "BEGIN{printf \"ratio tarnu/mopac: %.2f\\n\", $tarnu_time / $mopac_time}"
else
  echo "mopac is not installed: no comparison."
fi
