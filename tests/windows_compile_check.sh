#!/usr/bin/env bash
# Compiles every source file of src/ for Windows, syntax only, with the
# mingw-w64 cross compiler (scripts/setup installs it) and the flags this
# build gives each file (cmake/WindowsCompileCommands.cmake). Fails naming
# each file that does not compile; skipped (77) when there is no cross
# compiler.
#
#   tests/windows_compile_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
  echo "Skipped: $compiler is not installed (Debian: g++-mingw-w64-x86-64-posix, which scripts/setup installs)."
  exit 77
fi
out_dir=$build_dir/windows-compile-check
cmake -DSOURCE_DIR="$source_dir" -DBUILD_DIR="$build_dir" -DCOMPILER="$(command -v "$compiler")" \
      -DOUT_DIR="$out_dir" -P "$source_dir/cmake/WindowsCompileCommands.cmake"
checks=("$out_dir"/*.sh)
if [ ! -e "${checks[0]}" ]; then
  echo "No source file of $source_dir/src is in this build."
  exit 1
fi
if [ -s "$out_dir/unchecked.txt" ]; then
  echo "Not in this build, so not checked:"
  sed 's/^/  /' "$out_dir/unchecked.txt"
fi
status=0
printf '%s\0' "${checks[@]}" | xargs -0 -n1 -P"$(nproc)" sh || status=$?
if [ "$status" -ne 0 ]; then exit 1; fi
echo "${#checks[@]} source files compile for Windows."
