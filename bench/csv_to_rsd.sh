#!/usr/bin/env bash
# CSV to RSD against the sqlite3 shell's .import of the same file into one
# table:
#   bench/csv_to_rsd.sh [ANIMALS=99000] [RUNS=5] [SEED=1]
# Builds build/ (Release-like), makes a seeded herd CSV, checks that the
# conversion completes with every animal, and reports the median of RUNS for
# both and pedimora-convert's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
runs=${2:-5}
seed=${3:-1}
source "$here/bench/common.sh"
bench_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
"$here/build/bench/make_csv_herd" "$work/herd.csv" "$animals" "$seed"
echo "herd: $animals animals, $(wc -c <"$work/herd.csv") bytes, seed $seed"

# Day-first dates; the Desktop and settings of a scratch home.
convert() {
  rm -f "$work/herd.cax"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LC_ALL=en_GB.UTF-8 \
    "$here/build/pedimora-convert" --answer missing-sex=yes --to rsd "$work/herd.csv"
}
import() {
  rm -f "$work/import.db"
  sqlite3 "$work/import.db" ".import --csv \"$work/herd.csv\" herd"
}

[ "$(convert)" = "Operation completed" ] || { echo "the conversion did not complete" >&2; exit 1; }
rows=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM tree")
linked=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM tree WHERE fatherId <> '' OR motherId <> ''")
[ "$rows" = "$animals" ] || { echo "tree holds $rows animals, not $animals" >&2; exit 1; }
echo "tree: $rows animals, $linked with a parent link"

ours=$(median_seconds "$runs" convert)
shell=$(median_seconds "$runs" import)
peak=$(peak_kb env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LC_ALL=en_GB.UTF-8 \
  "$here/build/pedimora-convert" --answer overwrite=yes --answer missing-sex=yes --to rsd "$work/herd.csv")
report "CSV to RSD, $animals animals" "$ours" "sqlite3 .import --csv" "$shell" "$peak"
