#!/usr/bin/env bash
# RSD to CSV against the sqlite3 shell's plain dump of the same table:
#   bench/rsd_to_csv.sh [ANIMALS=99000] [RUNS=5]
# Builds build/ (Release-like), makes a seeded herd, reports the median of
# RUNS for both and pedimora-convert's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
runs=${2:-5}
source "$here/bench/common.sh"
bench_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/build/bench/make_rsd_herd" "$work/herd.cax" "$animals" 1

ours=$(median_seconds "$runs" "$here/build/pedimora-convert" --to csv "$work/herd.cax")
shell=$(median_seconds "$runs" sh -c "sqlite3 -csv '$work/herd.cax' 'SELECT * FROM tree' > '$work/dump.csv'")
peak=$(peak_kb "$here/build/pedimora-convert" --to csv "$work/herd.cax")
report "RSD to CSV, $animals animals" "$ours" "sqlite3 -csv SELECT * FROM tree" "$shell" "$peak"
