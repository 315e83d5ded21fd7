# Shared by the benchmark drivers (sourced).

bench_build() {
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
