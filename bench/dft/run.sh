#!/usr/bin/env bash
# Exchange-correlation quadrature of the adenine-thymine pair in def2-SVP: SG-1 and SG-3 grids,
# one restricted and one unrestricted Kohn-Sham matrix build each, with THREADS threads (8).
# Usage: bench/dft/run.sh [build-dir] [functional]   (defaults: build-bench, b3lyp)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-bench}"
functional="${2:-b3lyp}"
threads="${THREADS:-8}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNU_BUILD_BENCH=ON \
  -DTARNU_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j6 --target bench-dft > /dev/null
OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=1 "$build/bench/dft/bench-dft" \
  "$here/adenine-thymine.xyz" "$root/data/basis/def2-svp" "$functional" 3
