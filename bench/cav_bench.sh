#!/usr/bin/env bash
# Times the two conversions that read old databases on a large Access file,
# against the plain tools doing the same bulk work through the same ODBC
# driver:
#   CAV to CSV  vs  isql dumping tree (and mdb-export, which skips ODBC)
#   CAV to RSD  vs  isql dumping the ten tables + sqlite3's .import of them
# Usage: bench/cav_bench.sh LARGE-HERD.cav [RUNS]
# Needs a built build/pedimora-convert (./run or scripts/setup build), isql
# (unixodbc), mdb-export (mdbtools), sqlite3 and the mdbtools ODBC driver.
set -euo pipefail
source_file=$(realpath "${1:?usage: $0 LARGE-HERD.cav [RUNS]}")
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${PEDIMORA_CONVERT:-$here/build/pedimora-convert}
[ -x "$cli" ] || "$here/scripts/setup" build
for tool in isql mdb-export sqlite3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt install unixodbc mdbtools sqlite3)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private driver registry and default settings.
mkdir -p "$work/odbc" "$work/config"
printf '[Microsoft Access Driver (*.mdb)]\nDriver=libmdbodbc.so\n' > "$work/odbc/odbcinst.ini"
: > "$work/odbc/odbc.ini"
export ODBCSYSINI=$work/odbc XDG_CONFIG_HOME=$work/config LC_ALL=C.UTF-8
cp "$source_file" "$work/herd.cav"
db=$work/herd.cav
connect="DRIVER={Microsoft Access Driver (*.mdb)};DBQ=$db;UID=;PWD=;"
tables=(cavyUser tree breeding soldStock weights vaccinations contacts shows reminders expenditure)

now() { date +%s%N; }
# median of the given nanosecond durations, printed in seconds
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1e9}'; }
timeit() {  # NAME COMMAND...: runs the command RUNS times, prints the median
  local name=$1; shift
  local times=()
  for _ in $(seq "$runs"); do
    local s; s=$(now)
    "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
    times+=($(( $(now) - s )))
  done
  median "${times[@]}"
}

ours_csv() { "$cli" --to csv "$db"; }
isql_tree() { echo "SELECT * FROM tree" | isql -b -q -c -d, -k "$connect" > "$work/tree.isql"; }
mdb_tree() { mdb-export "$db" tree > "$work/tree.mdb"; }
ours_rsd() { "$cli" --to rsd --yes "$db"; }
isql_import() {
  rm -f "$work/plain.sqlite"
  local script=""
  for t in "${tables[@]}"; do
    echo "SELECT * FROM $t" | isql -b -q -c -d, -k "$connect" > "$work/$t.isql"
    script+=".import --csv $work/$t.isql $t"$'\n'
  done
  printf '%s' "$script" | sqlite3 "$work/plain.sqlite"
}

lines=$(ours_csv >/dev/null && wc -l < "$work/herd( tree ).csv")
echo "Source: $source_file ($(( $(stat -c %s "$db") / 1024 )) KiB), $((lines - 1)) animals; median of $runs runs"
t_csv=$(timeit "CAV to CSV" ours_csv)
t_isql=$(timeit "isql tree" isql_tree)
t_mdb=$(timeit "mdb-export tree" mdb_tree)
t_rsd=$(timeit "CAV to RSD" ours_rsd)
t_import=$(timeit "isql + .import" isql_import)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '%-44s %8ss\n' "CAV to CSV (pedimora-convert --to csv)" "$t_csv"
printf '%-44s %8ss   ratio %s (target <= 1.5)\n' "  isql SELECT * FROM tree" "$t_isql" "$(ratio "$t_csv" "$t_isql")"
printf '%-44s %8ss   (no ODBC)\n' "  mdb-export tree" "$t_mdb"
printf '%-44s %8ss\n' "CAV to RSD (pedimora-convert --to rsd)" "$t_rsd"
printf '%-44s %8ss   ratio %s (target <= 1.5)\n' "  isql of 10 tables + sqlite3 .import" "$t_import" "$(ratio "$t_rsd" "$t_import")"
