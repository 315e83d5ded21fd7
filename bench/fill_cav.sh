#!/usr/bin/env bash
# CSV to CAV and RSD to CAV into an empty CAV stand-in (the SQLite ODBC
# driver, laid out as tests/fixtures/cav/schema.sql), against the sqlite3
# shell doing the same bulk work on a copy of the same empty file:
#   bench/fill_cav.sh [ANIMALS=99000] [RUNS=5] [SEED=1]
# Builds build/ (Release-like), makes a seeded CSV herd and a seeded RSD herd
# (with matings, sold stock and treatments added), checks that each
# conversion completes with every record, and reports the median of RUNS for
# each and pedimora-convert's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
runs=${2:-5}
seed=${3:-1}
source "$here/bench/common.sh"
bench_build
dpkg-query -W -f='${Status}' libsqliteodbc 2>/dev/null | grep -q "ok installed" ||
  { echo "missing the SQLite ODBC driver (apt install libsqliteodbc)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private driver registry and settings that point .cav files at the
# stand-in driver; the CSV herd's dates are read day-first.
mkdir -p "$work/odbc" "$work/home/config/Pedimora"
printf '[CAV stand-in]\nDriver=libsqlite3odbc.so\n' > "$work/odbc/odbcinst.ini"
: > "$work/odbc/odbc.ini"
printf 'cavConnectionString="DRIVER={CAV stand-in};Database=%%PATH%%;"\n' \
  > "$work/home/config/Pedimora/pedimora-converter.conf"
export ODBCSYSINI=$work/odbc HOME=$work/home XDG_CONFIG_HOME=$work/home/config
grep -v '^--' "$here/tests/fixtures/cav/schema.sql" | sqlite3 "$work/empty.cav"
cli=(env LC_ALL=en_GB.UTF-8 "$here/build/pedimora-convert")

"$here/build/bench/make_csv_herd" "$work/herd.csv" "$animals" "$seed"
# The same herd without the sex and parent-name columns, so the import also
# fills parent names from ids and infers sexes.
cut -d, -f1,2,4-9,12- "$work/herd.csv" > "$work/bare.csv"
"$here/build/bench/make_rsd_herd" "$work/herd.cax" "$animals" "$seed"
sqlite3 "$work/herd.cax" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $animals / 10)
INSERT INTO breeding (fatherId, motherId, breed, mated, due, born, numBoars, numSows, notes, sold, unsuccessful,
                      stillBorn, undefined)
SELECT i * 7 % $animals + 1, i * 13 % $animals + 1, 'Rex', '2020-01-01', '2020-03-10',
       CASE WHEN i % 4 = 0 THEN '' ELSE '2020-03-09' END, '2', '3', 'litter ' || i,
       CASE WHEN i % 3 = 0 THEN '-1' ELSE '0' END, '0', '0', '1' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $animals / 20)
INSERT INTO soldstock (nameId, motherId, fatherId, DateSold, SoldTo, Notes, Price)
SELECT i * 11 % $animals + 1, i * 5 % $animals + 1, i * 3 % $animals + 1, '2021-06-01', 'Smith, J', 'pet', '\$25' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $animals / 10)
INSERT INTO vaccinations (nameId, duedate, name, vaccination, done)
SELECT i * 17 % $animals + 1, '2022-02-02', '', 'Worming', CASE WHEN i % 2 = 0 THEN 'True' ELSE 'False' END FROM n;
SQL
matings=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM breeding")
sold=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM soldstock")
treatments=$(sqlite3 "$work/herd.cax" "SELECT count(*) FROM vaccinations")
echo "herds: $animals animals; CSV $(wc -c <"$work/herd.csv") bytes; RSD with $matings matings, $sold sold, $treatments treatments"

fresh() { rm -f "$work/cav.cav"; cp "$work/empty.cav" "$work/cav.cav"; }
csv_to_cav() { fresh; "${cli[@]}" --to cav --into "$work/cav.cav" "$work/herd.csv"; }
bare_to_cav() { fresh; "${cli[@]}" --to cav --into "$work/cav.cav" --answer missing-sex=yes "$work/bare.csv"; }
rsd_to_cav() { fresh; "${cli[@]}" --to cav --into "$work/cav.cav" "$work/herd.cax"; }
# The plain tool: the sqlite3 shell writing the same rows into a copy of the
# empty file (no ODBC, no name look-ups in the program).
csv_import() { fresh; sqlite3 "$work/cav.cav" ".import --csv \"$work/herd.csv\" herd"; }
# The same INSERTs through the same ODBC driver, without the converter's
# work around them: the driver's own cost per record.
odbc_floor() {
  fresh
  "$here/build/bench/odbc_insert_floor" "DRIVER={CAV stand-in};Database=$work/cav.cav;" "$work/herd.csv"
}
rsd_copy() {
  fresh
  sqlite3 "$work/cav.cav" <<SQL
ATTACH '$work/herd.cax' AS r;
BEGIN;
INSERT INTO tree (name, colour, breed, sex, dob, oldId, fatherId, motherId, ps, pd, tag, prefix, suffix, health, cage,
  notes, customfield1, customfield2, customfield3, customfield4, customfield5, customfield6, customfield7,
  customfield8, customfield9, customfield10, customfield11, customfield12, customfield13, customfield14,
  customfield15)
SELECT replace(name, '''', '\`'), colour, breed, sex, nullif(dob, ''), '', '', '', replace(ps, '''', '\`'),
  replace(pd, '''', '\`'), tag, prefix, suffix, '', cage, replace(notes, '''', '\`'), customField1, customField2,
  customField3, customfield4, customField5, customField6, CustomField7, CustomField8, CustomField9, CustomField10,
  CustomField11, CustomField12, CustomField13, CustomField14, CustomField15 FROM r.tree;
INSERT INTO matings (Breed, Boar, Sow, Due, Mated, Born, numBoars, NumSows, Colour, Sold, Unsuccessful, Stillborn,
  numUndefined)
SELECT b.breed, coalesce(f.name, ''), coalesce(m.name, ''), nullif(b.due, ''), nullif(b.mated, ''), nullif(b.born, ''),
  b.numBoars, b.numSows, b.notes, CASE WHEN b.sold IN ('-1', 'True') THEN 'True' ELSE 'False' END,
  CASE WHEN b.unsuccessful IN ('-1', 'True') THEN 'True' ELSE 'False' END, b.stillBorn, b.undefined
FROM r.breeding b LEFT JOIN r.tree f ON f.id = b.fatherId LEFT JOIN r.tree m ON m.id = b.motherId;
INSERT INTO soldStock (Dam, Offspring, Colour, DateSold, SoldTo, Sire)
SELECT coalesce(m.name, ''), coalesce(o.name, ''), s.Notes, nullif(s.DateSold, ''), s.SoldTo, coalesce(f.name, '')
FROM r.soldstock s LEFT JOIN r.tree m ON m.id = s.motherId LEFT JOIN r.tree o ON o.id = s.nameId
  LEFT JOIN r.tree f ON f.id = s.fatherId;
INSERT INTO vaccinations (dueDate, name, vaccination, done)
SELECT nullif(v.duedate, ''), coalesce(a.name, ''), v.vaccination, v.done
FROM r.vaccinations v LEFT JOIN r.tree a ON a.id = v.nameId;
COMMIT;
SQL
}

count() { sqlite3 "$work/cav.cav" "SELECT count(*) FROM $1"; }
check() {  # NAME EXPECTED-ROWS TABLE
  [ "$(count "$3")" = "$2" ] || { echo "$1: $3 holds $(count "$3") rows, not $2" >&2; exit 1; }
}
csv_to_cav | grep -x "Operation completed" >/dev/null || { echo "CSV to CAV did not complete" >&2; exit 1; }
check "CSV to CAV" "$animals" tree
bare_to_cav | grep -x "Operation completed" >/dev/null || { echo "CSV to CAV (bare) did not complete" >&2; exit 1; }
check "CSV to CAV (bare)" "$animals" tree
named=$(sqlite3 "$work/cav.cav" "SELECT count(*) FROM tree WHERE ps <> '' OR pd <> ''")
sexed=$(sqlite3 "$work/cav.cav" "SELECT count(*) FROM tree WHERE sex <> 'undefined'")
echo "bare CSV: $named animals got parent names from ids, $sexed a sex from their offspring"
[ "$(odbc_floor)" = "$animals" ] || { echo "the plain ODBC inserts did not complete" >&2; exit 1; }
rsd_to_cav | grep -x "Operation completed" >/dev/null || { echo "RSD to CAV did not complete" >&2; exit 1; }
check "RSD to CAV" "$animals" tree
check "RSD to CAV" "$matings" matings
check "RSD to CAV" "$sold" soldStock
check "RSD to CAV" "$treatments" vaccinations

t_csv=$(median_seconds "$runs" csv_to_cav)
t_bare=$(median_seconds "$runs" bare_to_cav)
t_import=$(median_seconds "$runs" csv_import)
t_floor=$(median_seconds "$runs" odbc_floor)
t_rsd=$(median_seconds "$runs" rsd_to_cav)
t_copy=$(median_seconds "$runs" rsd_copy)
fresh
peak_csv=$(peak_kb "${cli[@]}" --to cav --into "$work/cav.cav" "$work/herd.csv")
fresh
peak_rsd=$(peak_kb "${cli[@]}" --to cav --into "$work/cav.cav" "$work/herd.cax")
report "CSV to CAV, $animals animals" "$t_csv" "sqlite3 .import --csv into a copy of the empty file" "$t_import" "$peak_csv"
echo "  the same rows as plain prepared INSERTs through the same ODBC driver: ${t_floor}s (median), ratio $(echo "scale=2; $t_csv / $t_floor" | bc -l)"
echo "  the same herd without sex and parent-name columns (parent names from ids, sexes inferred): ${t_bare}s (median)"
report "RSD to CAV, $animals animals, $matings matings, $sold sold, $treatments treatments" "$t_rsd" \
  "sqlite3 ATTACH + INSERT ... SELECT of the four tables" "$t_copy" "$peak_rsd"
