#!/usr/bin/env bash
# How faithfully CSV to RSD carries a herd's pedigree: on the make_csv_herd
# herd (parents by the file's ids, by name, by both, repeated names), the
# parents given by an id of exactly one animal that end up linked to
# another animal, or to none; then the round trip CSV -> RSD -> CSV -> RSD,
# whose two tree tables must be identical.
#
#   bench/pedigree_fidelity.sh [ANIMALS=99000] [SEED=1]
#
# CONVERT=path/to/pedimora-convert times another build (an earlier commit's).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
seed=${2:-1}
source "$here/bench/common.sh"
bench_build
convert_bin=${CONVERT:-$here/build/pedimora-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
"$here/build/bench/make_csv_herd" "$work/herd.csv" "$animals" "$seed"

run() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LC_ALL=en_GB.UTF-8 \
    "$convert_bin" --answer missing-sex=yes --answer overwrite=yes "$@" >/dev/null || true
}

run --to rsd "$work/herd.csv"
# The file as a table beside the tree: data line r is animal r.
cp "$work/herd.cax" "$work/check.db"
sqlite3 "$work/check.db" ".import --csv \"$work/herd.csv\" file" "CREATE INDEX file_id ON file(ID)"
for parent in Sire:father Dam:mother; do
  column=${parent%%:*}Id link=${parent##*:}Id
  sqlite3 -separator ' ' "$work/check.db" "
    WITH given AS (
      SELECT f.rowid AS animal, f.$column AS id FROM file f
      WHERE f.$column <> '' AND (SELECT count(*) FROM file g WHERE g.ID = f.$column) = 1)
    SELECT '$link by id:', count(*),
           'linked to another animal:', sum(t.$link <> '' AND t.$link IS NOT NULL
                                            AND (SELECT g.ID FROM file g WHERE g.rowid = CAST(t.$link AS INTEGER)) IS NOT given.id),
           'not linked:', sum(t.$link = '' OR t.$link IS NULL)
    FROM given JOIN tree t ON t.id = given.animal"
done

if [ -z "${CONVERT:-}" ]; then
  mkdir -p "$work/back"
  run --to csv -o "$work/back/herd.csv" "$work/herd.cax"
  run --to rsd "$work/back/herd.csv"
  if cmp -s <(sqlite3 "$work/herd.cax" "SELECT * FROM tree ORDER BY id") \
            <(sqlite3 "$work/back/herd.cax" "SELECT * FROM tree ORDER BY id"); then
    echo "round trip CSV -> RSD -> CSV -> RSD: the tree tables are identical"
  else
    echo "round trip CSV -> RSD -> CSV -> RSD: the tree tables differ in" \
      "$(diff <(sqlite3 "$work/herd.cax" "SELECT * FROM tree ORDER BY id") \
              <(sqlite3 "$work/back/herd.cax" "SELECT * FROM tree ORDER BY id") | grep -c '^<') rows"
  fi
fi
