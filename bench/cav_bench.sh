#!/usr/bin/env bash
# The two conversions that read old databases, on a large Access file,
# against plain tools doing the same bulk work through the same ODBC driver:
#   CAV to CSV: isql dumping tree (and mdb-export, which skips ODBC)
#   CAV to RSD: isql dumping the ten tables + the sqlite3 shell's .import
#   bench/cav_bench.sh LARGE-HERD.cav [RUNS=5]
# Builds build/, registers the mdbtools driver in a private odbcinst.ini and
# reports the median of RUNS for each and pedimora-convert's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source_file=$(realpath "${1:?usage: bench/cav_bench.sh LARGE-HERD.cav [RUNS]}")
runs=${2:-5}
source "$here/bench/common.sh"
bench_build
for tool in isql mdb-export; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/odbc" "$work/config"
printf '[Microsoft Access Driver (*.mdb)]\nDriver=libmdbodbc.so\n' > "$work/odbc/odbcinst.ini"
: > "$work/odbc/odbc.ini"
export ODBCSYSINI=$work/odbc XDG_CONFIG_HOME=$work/config LC_ALL=C.UTF-8
# The conversions write beside their source.
db=$work/herd.cav
cp "$source_file" "$db"
cli=$here/build/pedimora-convert
connect="DRIVER={Microsoft Access Driver (*.mdb)};DBQ=$db;UID=;PWD=;"
tables=(cavyUser tree breeding soldStock weights vaccinations contacts shows reminders expenditure)

isql_dump() {  # TABLE FILE
  echo "SELECT * FROM $1" | isql -b -q -c -d, -k "$connect" > "$2"
}
isql_import() {
  rm -f "$work/plain.sqlite"
  local script=""
  for t in "${tables[@]}"; do
    isql_dump "$t" "$work/$t.dump"
    script+=".import --csv $work/$t.dump $t"$'\n'
  done
  printf '%s' "$script" | sqlite3 "$work/plain.sqlite"
}
export -f isql_dump isql_import
export connect work
export tables_list="${tables[*]}"

"$cli" --to csv "$db" >/dev/null
animals=$(( $(wc -l < "$work/herd( tree ).csv") - 1 ))

csv=$(median_seconds "$runs" "$cli" --to csv "$db")
isql_tree=$(median_seconds "$runs" bash -c 'isql_dump tree "$work/tree.dump"')
mdb=$(median_seconds "$runs" sh -c "mdb-export '$db' tree > '$work/tree.mdb'")
csv_peak=$(peak_kb "$cli" --to csv "$db")
report "CAV to CSV, $animals animals" "$csv" "isql SELECT * FROM tree" "$isql_tree" "$csv_peak"
printf '  mdb-export tree (no ODBC): %ss (median)\n' "$mdb"

rsd=$(median_seconds "$runs" "$cli" --to rsd --yes "$db")
plain=$(median_seconds "$runs" bash -c 'tables=($tables_list); isql_import')
rsd_peak=$(peak_kb "$cli" --to rsd --yes "$db")
report "CAV to RSD, 10 tables" "$rsd" "isql of the 10 tables + sqlite3 .import" "$plain" "$rsd_peak"
