#!/usr/bin/env bash
# CSV to CAV from a herd without its sex and parent-name columns, so the
# import also fills parent names from ids and infers sexes, against the
# driver's plain-insert floor (odbc_insert_floor: the same file's rows as
# plain prepared INSERTs through the same ODBC driver in one transaction):
#   bench/bare_cav.sh [ANIMALS=99000] [PAIRS=5] [SEED=1]
# Builds build/ (Release-like), makes the seeded herd, checks that both
# complete with every animal, then runs PAIRS pairs in turn and
# reports both medians and the median of the pairs'
# ratios. bench/fill_cav.sh times the other CAV fills.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
pairs=${2:-5}
seed=${3:-1}
source "$here/bench/common.sh"
bench_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cav_standin "$work"

"$here/build/bench/make_csv_herd" "$work/herd.csv" "$animals" "$seed"
cut -d, -f1,2,4-9,12- "$work/herd.csv" > "$work/bare.csv"
echo "herd: $animals animals, seed $seed; without sex and parent names $(wc -c <"$work/bare.csv") bytes"

fresh() { rm -f "$work/cav.cav"; cp "$work/empty.cav" "$work/cav.cav"; }
bare_to_cav() {
  fresh
  LC_ALL=en_GB.UTF-8 "$here/build/pedimora-convert" --to cav --into "$work/cav.cav" --answer missing-sex=yes "$work/bare.csv"
}
odbc_floor() {
  fresh
  "$here/build/bench/odbc_insert_floor" "DRIVER={CAV stand-in};Database=$work/cav.cav;" "$work/bare.csv"
}

bare_to_cav | grep -x "Operation completed" >/dev/null || { echo "CSV to CAV did not complete" >&2; exit 1; }
rows=$(sqlite3 "$work/cav.cav" "SELECT count(*) FROM tree")
[ "$rows" = "$animals" ] || { echo "tree holds $rows animals, not $animals" >&2; exit 1; }
named=$(sqlite3 "$work/cav.cav" "SELECT count(*) FROM tree WHERE ps <> '' OR pd <> ''")
sexed=$(sqlite3 "$work/cav.cav" "SELECT count(*) FROM tree WHERE sex <> 'undefined'")
echo "tree: $rows animals; $named got parent names from ids, $sexed a sex from their offspring"
[ "$(odbc_floor)" = "$animals" ] || { echo "the plain ODBC inserts did not complete" >&2; exit 1; }

paired "$pairs" bare_to_cav odbc_floor
paired_report "CSV to CAV without sex and parent-name columns, $animals animals" \
  "plain prepared INSERTs through the same driver" "$pairs"
