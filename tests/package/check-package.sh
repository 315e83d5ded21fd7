#!/usr/bin/env bash
# Builds the Debian package from a release configure of the source tree,
# unpacks it and checks what an installed copy needs: the files, the control
# fields, a working command line, the desktop entry, file types and AppStream
# data, the driver registration of the maintainer scripts, and lintian.
# Usage: check-package.sh SOURCE_DIR WORK_DIR VERSION SQLITE3MC_TARBALL [CMAKE_ARGS...]
# Exits 77 (skipped) when the Debian packaging tools are missing.
set -euo pipefail
source_dir=$1 work=$2 version=$3 tarball=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)

for tool in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev dpkg-architecture:dpkg-dev; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "Skipped: ${tool%%:*} is not installed (Debian package ${tool#*:})"
    exit 77
  fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The build stays between runs, so a second run only rebuilds what changed.
# The SQLite engine's tarball is taken from the tests' build when it is there.
build=$work/build
mkdir -p "$build/_deps/sqlite3mc"
if [ -f "$tarball" ] && [ ! -f "$build/_deps/sqlite3mc/$(basename "$tarball")" ]; then
  cp "$tarball" "$build/_deps/sqlite3mc/"
fi
rm -f "$build"/*.deb
echo "Building the package in $build"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEDIMORA_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target package >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log"
  echo "FAIL: the package did not build (log: $work/build.log)"
  exit 1
}

arch=$(dpkg --print-architecture)
deb=$build/pedimora-converter_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); found: $(cd "$build" && ls ./*.deb 2>/dev/null)"
  exit 1
fi
echo "Built $(basename "$deb")"

tmp=$(mktemp -d "$work/check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root control=$tmp/control
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$control"

# Files an installed copy needs, each named once.
expected=(usr/bin/pedimora-converter usr/bin/pedimora-convert
          usr/share/applications/pedimora-converter.desktop
          usr/share/mime/packages/pedimora-converter.xml
          usr/share/metainfo/com.pedimora.converter.metainfo.xml
          usr/share/icons/hicolor/scalable/apps/pedimora-converter.svg
          usr/share/icons/hicolor/64x64/apps/pedimora-converter.png
          usr/share/man/man1/pedimora-convert.1.gz usr/share/man/man1/pedimora-converter.1.gz
          usr/share/doc/pedimora-converter/copyright usr/share/doc/pedimora-converter/changelog.gz)
for icon in "$source_dir"/resources/icons/*x*/pedimora-converter.png; do
  size=$(basename "$(dirname "$icon")")
  expected+=("usr/share/icons/hicolor/$size/apps/pedimora-converter.png")
done
for picture in "$source_dir"/resources/images/*.png "$source_dir"/resources/images/*.gif; do
  expected+=("usr/share/pedimora-converter/images/$(basename "$picture")")
done
if [ -d "$source_dir/resources/help" ]; then
  while IFS= read -r -d '' page; do
    expected+=("usr/share/pedimora-converter/help/${page#"$source_dir/resources/help/"}")
  done < <(find "$source_dir/resources/help" -type f -print0)
fi
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
for program in pedimora-converter pedimora-convert; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
if [ "$(find "$root/usr/bin" -type f | wc -l)" -ne 2 ]; then
  fail "usr/bin holds more than the two programs: $(ls "$root/usr/bin")"
fi

# Control fields: libraries from dpkg-shlibdeps, no sanitizer runtime, the
# driver manager and odbcinst for the maintainer scripts, the Access driver
# recommended.
field() { sed -n "s/^$1: //p" "$control/control"; }
depends=$(field Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6widgets6 libodbc2 libc6 unixodbc odbcinst; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed"
done
if [[ "$depends" == *libasan* || "$depends" == *libubsan* ]]; then fail "the package was built with sanitizers"; fi
[ "$(field Recommends)" = odbc-mdbtools ] || fail "Recommends is '$(field Recommends)', not odbc-mdbtools"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"

# The command line runs from the unpacked tree, showing the window's version
# text (minor and revision with two digits).
IFS=. read -r major minor patch <<<"$version"
want=$(printf 'pedimora-convert %d.%02d.%02d' "$major" "$minor" "$patch")
got=$("$root/usr/bin/pedimora-convert" --version 2>&1) || fail "pedimora-convert --version failed: $got"
[ "$got" = "$want" ] || fail "pedimora-convert --version printed '$got', not '$want'"

# The desktop entry opens CSV files, workbooks and a file of each kind that
# the MIME file names.
desktop=$root/usr/share/applications/pedimora-converter.desktop
grep -qx 'Exec=pedimora-converter %f' "$desktop" || fail "the desktop entry does not pass the file (%f)"
mime_types=$(sed -n 's/^MimeType=//p' "$desktop")
for type in text/csv application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
            application/vnd.oasis.opendocument.spreadsheet application/vnd.ms-excel $(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$root/usr/share/mime/packages/pedimora-converter.xml"); do
  [[ ";$mime_types" == *";$type;"* ]] || fail "the desktop entry does not open $type"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
else
  echo "Not checked: desktop-file-validate is not installed (desktop-file-utils)"
fi
if command -v update-mime-database >/dev/null; then
  mime=$tmp/mime
  mkdir -p "$mime/packages"
  cp "$root/usr/share/mime/packages/pedimora-converter.xml" "$mime/packages/"
  XDG_DATA_DIRS=$tmp update-mime-database "$mime" || fail "update-mime-database refused the MIME file"
  for glob in application/x-pedimora-rsd:'*.cax' application/x-pedimora-rsd:'*.rsd' application/x-pedimora-cav:'*.cav'; do
    grep -qF ":${glob}" "$mime/globs2" || fail "no MIME glob ${glob}"
  done
else
  echo "Not checked: update-mime-database is not installed (shared-mime-info)"
fi

metainfo=$root/usr/share/metainfo/com.pedimora.converter.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream data has no release $version"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the AppStream data"
else
  echo "Not checked: appstreamcli is not installed (appstream)"
fi

# The maintainer scripts against a private driver registry: they register
# the Access driver name only when it is free, and purge removes only their own.
if command -v odbcinst >/dev/null; then
  access_driver="Microsoft Access Driver (*.mdb)"
  registry() {
    export ODBCSYSINI=$tmp/odbc-$1
    mkdir -p "$ODBCSYSINI"
    : >"$ODBCSYSINI/odbcinst.ini"
    : >"$ODBCSYSINI/odbc.ini"
  }
  driver_of() { odbcinst -q -d -n "$access_driver" 2>/dev/null | sed -n 's/^Driver=//p'; }

  registry free
  "$control/postinst" configure || fail "postinst configure failed"
  [ "$(driver_of)" = libmdbodbc.so ] || fail "postinst did not register the mdbtools driver under the free name"
  "$control/postinst" configure || fail "postinst configure failed a second time"
  grep -q '^UsageCount=1$' "$ODBCSYSINI/odbcinst.ini" || fail "a second configure registered the driver again"
  "$control/postrm" remove || fail "postrm remove failed"
  [ -n "$(driver_of)" ] || fail "postrm remove took the registration away (only purge should)"
  "$control/postrm" purge || fail "postrm purge failed"
  [ -z "$(driver_of)" ] || fail "postrm purge left the registration the package made"

  registry taken
  printf '[%s]\nDriver=/opt/access/libaccess.so\n' "$access_driver" >"$ODBCSYSINI/odbcinst.ini"
  cp "$ODBCSYSINI/odbcinst.ini" "$tmp/taken.ini"
  "$control/postinst" configure || fail "postinst configure failed with the name taken"
  "$control/postrm" purge || fail "postrm purge failed with the name taken"
  cmp -s "$ODBCSYSINI/odbcinst.ini" "$tmp/taken.ini" || fail "the maintainer scripts changed a driver registered by someone else"
  unset ODBCSYSINI
else
  echo "Not checked: the maintainer scripts (odbcinst is not installed)"
fi

# lintian: errors fail; warnings fail unless accepted, with a reason, in
# lintian-accepted.txt; a hardening tag fails at any level (the programs are
# built with the stack protector, fortified functions, PIE and full RELRO).
if command -v lintian >/dev/null; then
  accepted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/lintian-accepted.txt" | awk '{print $1}')
  lintian --fail-on none --display-info "$deb" >"$tmp/lintian.txt" 2>&1 || fail "lintian did not run: $(cat "$tmp/lintian.txt")"
  while IFS= read -r line; do
    case $line in
      ?:*\ hardening-*) fail "lintian: $line" ;;
      E:*) fail "lintian: $line" ;;
      W:*)
        tag=$(awk '{print $3}' <<<"$line")
        if grep -qxF "$tag" <<<"$accepted"; then echo "lintian (accepted): $line"; else fail "lintian: $line"; fi ;;
      *) echo "lintian: $line" ;;
    esac
  done <"$tmp/lintian.txt"
else
  echo "Not checked: lintian is not installed"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The package passed every check"
