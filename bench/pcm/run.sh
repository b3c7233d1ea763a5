#!/bin/sh
# RHF/def2-SVP energy of the adenine-thymine Watson-Crick pair (30 atoms, 321 spherical
# functions) with 8 threads, in the gas phase and in water with the default continuum (IEF-PCM,
# UFF radii, SWIG, 302 points per sphere): wall times of both and their ratio.
#
#   bench/pcm/run.sh [build directory]      (default: build)
set -e
here=$(cd "$(dirname "$0")" && pwd)
threads=8
. "$here/../common.sh"

write_input() {
  tarnu_input "$1" "energy hf"
  if [ -n "$2" ]; then printf 'pcm\n  %s\nend\n' "$2" >> "$work/$1.inp"; fi
}

run() {
  clock_start
  "$build/tarnu" "$1.inp" -n $threads > "$1.log"
  clock_seconds
}

write_input gas ""
write_input water "solvent water"
cd "$work"
gas_time=$(run gas)
water_time=$(run water)
gas_energy=$(grep "Final total energy" gas.log | awk '{print $4}')
water_energy=$(grep "Final total energy" water.log | awk '{print $4}')
solvation=$(grep "PCM solvation energy" water.log | tail -1 | awk '{print $4}')
printf 'gas:   %s Hartree, %.1f s wall (%d threads)\n' "$gas_energy" "$gas_time" $threads
printf 'water: %s Hartree (PCM solvation energy %s), %.1f s wall\n' "$water_energy" "$solvation" "$water_time"
awk "BEGIN{printf \"ratio: %.2f\n\", $water_time / $gas_time}"
