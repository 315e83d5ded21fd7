#!/usr/bin/env bash
# How steadily progress moves and how soon Cancel could be answered, per
# conversion, on a seeded herd:
#   bench/progress.sh [ANIMALS=99000] [CONVERSION=all] [SEED=1] [CANCEL-AFTER]
# CONVERSION is csv-rsd, csv-cav, bare-cav (the CSV herd without its sex and
# parent-name columns, so the pedigree steps run), rsd-cav, cav-rsd,
# cav-csv, rsd-csv, several of them separated by commas, or all. Each runs
# once through bench/progress_gaps, which prints the longest gap between
# progress changes and between yield points with the phase it fell in.
# CANCEL-AFTER (seconds) runs it again cancelled at that time and prints
# how long the answer took.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
which=${2:-all}
seed=${3:-1}
cancel=${4:-}
source "$here/bench/common.sh"
bench_build
[ "${PEDIMORA_BENCH_BUILT:-0}" = 1 ] || cmake --build "$here/build" --target progress_gaps -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cav_standin "$work"
gaps=(env LC_ALL=en_GB.UTF-8 "$here/build/bench/progress_gaps")

wants() { [ "$which" = all ] || [[ ",$which," == *",$1,"* ]]; }
needs_csv() { wants csv-rsd || wants csv-cav || wants bare-cav || needs_cav; }
needs_rsd() { wants rsd-cav || wants rsd-csv; }
needs_cav() { wants cav-rsd || wants cav-csv; }

needs_csv && "$here/build/bench/make_csv_herd" "$work/herd.csv" "$animals" "$seed"
wants bare-cav && cut -d, -f1,2,4-9,12- "$work/herd.csv" > "$work/bare.csv"
needs_rsd && "$here/build/bench/make_rsd_herd" "$work/herd.cax" "$animals" "$seed"
if needs_cav; then
  # The CAV source: the CSV herd filled into a copy of the empty stand-in.
  cp "$work/empty.cav" "$work/herd.cav"
  LC_ALL=en_GB.UTF-8 "$here/build/pedimora-convert" --to cav --into "$work/herd.cav" "$work/herd.csv" >/dev/null
fi
echo "herd: $animals animals, seed $seed; load: $(uptime | sed 's/.*load/load/')"

# run NAME FROM TO SOURCE [DESTINATION]: once, and once cancelled when asked.
run() {
  local name=$1 from=$2 to=$3 source=$4 destination=${5:--}
  for after in "" $cancel; do
    [ "$to" = cav ] && cp "$work/empty.cav" "$destination"
    rm -f "$work"/*.cax.tmp* "$work/herd( tree ).csv" "$work/out.cax"
    echo "== $name${after:+, cancelled after $after s}"
    "${gaps[@]}" "$from" "$to" "$source" "$destination" $after || true
  done
}
wants csv-rsd && run csv-rsd csv rsd "$work/herd.csv" "$work/out.cax"
wants csv-cav && run csv-cav csv cav "$work/herd.csv" "$work/cav.cav"
wants bare-cav && run bare-cav csv cav "$work/bare.csv" "$work/cav.cav"
wants rsd-cav && run rsd-cav rsd cav "$work/herd.cax" "$work/cav.cav"
wants cav-rsd && run cav-rsd cav rsd "$work/herd.cav" "$work/out.cax"
wants cav-csv && run cav-csv cav csv "$work/herd.cav"
wants rsd-csv && run rsd-csv rsd csv "$work/herd.cax"
exit 0
