#!/usr/bin/env bash
# CSV to RSD against the sqlite3 shell's .import of the same file into one
# table:
#   bench/csv_to_rsd.sh [ANIMALS=99000] [PAIRS=5] [SEED=1]
# Builds build/ (Release-like), makes a seeded herd CSV, checks that the
# conversion completes with every animal, then runs PAIRS pairs in turn (after a
# check run) and reports both medians, the median of the
# pairs' ratios, and pedimora-convert's peak resident memory against the
# CSV file's size.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
pairs=${2:-5}
seed=${3:-1}
source "$here/bench/common.sh"
bench_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
"$here/build/bench/make_csv_herd" "$work/herd.csv" "$animals" "$seed"
bytes=$(wc -c <"$work/herd.csv")
echo "herd: $animals animals, $bytes bytes, seed $seed"

# Day-first dates; the Desktop and settings of a scratch home.
convert() {
  rm -f "$work/herd.cax"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LC_ALL=en_GB.UTF-8 \
    "$here/build/pedimora-convert" --answer missing-sex=yes --to rsd "$work/herd.csv"
}
import() {
  rm -f "$work/import.db"
  sqlite3 "$work/import.db" ".import --csv \"$work/herd.csv\" tree"
}

[ "$(convert | sed -n 1p)" = "Operation completed" ] || { echo "the conversion did not complete" >&2; exit 1; }
rows=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM tree")
linked=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM tree WHERE fatherId <> '' OR motherId <> ''")
[ "$rows" = "$animals" ] || { echo "tree holds $rows animals, not $animals" >&2; exit 1; }
echo "tree: $rows animals, $linked with a parent link"

paired "$pairs" convert import
paired_report "CSV to RSD, $animals animals" "sqlite3 .import --csv" "$pairs"
rm -f "$work/herd.cax"
peak=$(peak_mib env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LC_ALL=en_GB.UTF-8 \
  "$here/build/pedimora-convert" --answer missing-sex=yes --to rsd "$work/herd.csv")
printf '  peak memory: %s MiB, %.2f times the CSV file (%s MiB)\n' "$peak" \
  "$(echo "$peak * 1048576 / $bytes" | bc -l)" "$(( bytes / 1048576 ))"
