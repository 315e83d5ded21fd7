# Shared by the benchmark drivers (sourced).

# PEDIMORA_BENCH_BUILT=1 skips the build, for a build/ already made with
# these options (the command line and the bench tools are all a driver
# needs; the window's targets take long on a busy machine).
bench_build() {
  [ "${PEDIMORA_BENCH_BUILT:-0}" = 1 ] || \
  "$here/scripts/setup" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEDIMORA_BUILD_TESTS=OFF -DPEDIMORA_BUILD_BENCH=ON
  for tool in sqlite3 /usr/bin/time bc; do
    if ! command -v "$tool" >/dev/null; then
      if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sqlite3 time bc >/dev/null
    fi
  done
}

# median_seconds RUNS COMMAND...: the median wall time of RUNS runs.
median_seconds() {
  local runs=$1; shift
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]}'
}

# peak_kb COMMAND...: maximum resident set size in KiB.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}

# report TITLE OURS_SECONDS BASELINE_NAME BASELINE_SECONDS PEAK_KB
report() {
  printf '%s\n  pedimora-convert: %ss (median)\n  %s: %ss (median)\n  ratio: %s\n  peak memory: %s MiB\n' \
    "$1" "$2" "$3" "$4" "$(echo "scale=2; $2 / $4" | bc -l)" "$(( $5 / 1024 ))"
}

# wall_seconds COMMAND...: one run's wall time, output thrown away.
wall_seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# median: the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{a[NR]=$1} END {if (NR % 2) m = a[(NR+1)/2]; else m = (a[NR/2] + a[NR/2+1]) / 2; printf "%.3f", m}'
}

# paired PAIRS OURS BASELINE: PAIRS pairs run in turn (ours, baseline, ours,
# ...), so a drift of the shared machine's speed falls on both. OURS and
# BASELINE are commands (functions) run as they are; the drivers' check run
# before it warms the caches. WARMUP=1 adds one uncounted run of each.
# Sets paired_ours, paired_base (median seconds), paired_ratio (the median of
# the pairs' own ratios) and paired_range (the smallest and largest ratio).
paired() {
  local pairs=$1 ours=$2 base=$3 a b ratios=() as=() bs=()
  if [ "${WARMUP:-0}" = 1 ]; then "$ours" >/dev/null 2>&1; "$base" >/dev/null 2>&1; fi
  for _ in $(seq "$pairs"); do
    a=$(wall_seconds "$ours")
    b=$(wall_seconds "$base")
    as+=("$a"); bs+=("$b"); ratios+=("$(echo "$a / $b" | bc -l)")
  done
  paired_ours=$(printf '%s\n' "${as[@]}" | median)
  paired_base=$(printf '%s\n' "${bs[@]}" | median)
  paired_ratio=$(printf '%s\n' "${ratios[@]}" | median)
  paired_range=$(printf '%s\n' "${ratios[@]}" | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%.2f-%.2f", lo, hi}')
}

# paired_report TITLE BASELINE_NAME PAIRS
paired_report() {
  printf '%s (%s pairs)\n  pedimora-convert: %ss (median)\n  %s: %ss (median)\n  ratio: %.2f (median of the pairs; %s)\n' \
    "$1" "$3" "$paired_ours" "$2" "$paired_base" "$paired_ratio" "$paired_range"
}

# peak_mib COMMAND...: maximum resident set size of the command, in MiB.
peak_mib() {
  local kb
  kb=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1)
  echo $(( kb / 1024 ))
}

# cav_standin WORK: an empty CAV stand-in WORK/empty.cav (the SQLite ODBC
# driver, laid out as tests/fixtures/cav/schema.sql), a private driver
# registry and scratch settings that point .cav files at it; exports
# ODBCSYSINI, HOME and XDG_CONFIG_HOME.
cav_standin() {
  local work=$1
  dpkg-query -W -f='${Status}' libsqliteodbc 2>/dev/null | grep -q "ok installed" ||
    { echo "missing the SQLite ODBC driver (apt install libsqliteodbc)" >&2; exit 1; }
  mkdir -p "$work/odbc" "$work/home/config/Pedimora"
  printf '[CAV stand-in]\nDriver=libsqlite3odbc.so\n' > "$work/odbc/odbcinst.ini"
  : > "$work/odbc/odbc.ini"
  printf 'cavConnectionString="DRIVER={CAV stand-in};Database=%%PATH%%;"\n' \
    > "$work/home/config/Pedimora/pedimora-converter.conf"
  export ODBCSYSINI=$work/odbc HOME=$work/home XDG_CONFIG_HOME=$work/home/config
  grep -v '^--' "$here/tests/fixtures/cav/schema.sql" | sqlite3 "$work/empty.cav"
}
