#!/usr/bin/env bash
# The window's cost over the command line: RSD to CSV run from the main
# window (yield points, progress window, repaints) against pedimora-convert:
#   bench/window.sh [ANIMALS=99000] [RUNS=5]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-99000}
runs=${2:-5}
source "$here/bench/common.sh"
bench_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/build/bench/make_rsd_herd" "$work/herd.cax" "$animals" 1

ours=$(median_seconds "$runs" "$here/build/bench/gui_convert" "$work/herd.cax" rsd csv)
cli=$(median_seconds "$runs" "$here/build/pedimora-convert" --to csv "$work/herd.cax")
printf 'RSD to CSV, %s animals\n  from the window (whole process): %ss (median)\n  pedimora-convert: %ss (median)\n  ratio: %s\n' \
  "$animals" "$ours" "$cli" "$(echo "scale=2; $ours / $cli" | bc -l)"
