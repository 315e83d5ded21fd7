#!/usr/bin/env bash
# RSD to CSV against the sqlite3 shell's plain dump of the same table:
#   bench/rsd_to_csv.sh [ANIMALS=99000] [PAIRS=5] [SEED=1]
# Builds build/ (Release-like), makes a seeded herd, runs PAIRS pairs in turn (after a
# check run) and reports both medians, the median of the
# pairs' ratios and pedimora-convert's peak resident memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
pairs=${2:-5}
seed=${3:-1}
source "$here/bench/common.sh"
bench_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/build/bench/make_rsd_herd" "$work/herd.cax" "$animals" "$seed"

# The CSV goes beside the herd, as "herd( tree ).csv", overwritten each run.
convert() { "$here/build/pedimora-convert" --to csv --answer overwrite=yes "$work/herd.cax"; }
dump() { sqlite3 -csv "$work/herd.cax" 'SELECT * FROM tree' > "$work/dump.csv"; }
[ "$(convert | sed -n 1p)" = "Operation completed" ] || { echo "the conversion did not complete" >&2; exit 1; }
echo "herd: $animals animals; pedimora-convert's CSV $(wc -c <"$work/herd( tree ).csv") bytes"

paired "$pairs" convert dump
paired_report "RSD to CSV, $animals animals" "sqlite3 -csv SELECT * FROM tree" "$pairs"
echo "  peak memory: $(peak_mib "$here/build/pedimora-convert" --to csv --answer overwrite=yes "$work/herd.cax") MiB"
