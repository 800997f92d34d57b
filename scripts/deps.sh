#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/deps.sh [extra-package...]
#        scripts/deps.sh --windows TRIPLET [extra-package...]
# With --windows (TRIPLET i686-w64-mingw32 or x86_64-w64-mingw32) it also
# installs the MinGW-w64 cross compilers and Wine, and lays out the target's
# dependencies in build/deps/TRIPLET (the prefix the toolchain files in
# cmake/ search): pugixml built from its Debian source package, GoogleTest
# built from /usr/src/googletest, and the Boost headers.
set -euo pipefail
cd "$(dirname "$0")/.."

triplet=
if [ "${1:-}" = --windows ]; then
  triplet=${2:?usage: scripts/deps.sh --windows TRIPLET [extra-package...]}
  shift 2
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$@"
}

packages=(cmake ninja-build g++ libgtest-dev libpugixml-dev libboost1.81-dev curl "$@")
if [ -n "$triplet" ]; then
  # wine32 is an i386 package: the 32-bit programs need it.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64
             googletest dpkg-dev locales)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  apt_install "${missing[@]}"
fi
[ -n "$triplet" ] || exit 0

# Tests of texts in code page 1251 run their Wine process in a Russian UTF-8
# locale, from which Wine takes its ANSI code page and its file-name mapping.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
  "${sudo_cmd[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

root=$PWD/build/deps/$triplet
[ -f "$root/.complete" ] && exit 0
toolchain=$PWD/cmake/toolchain-$triplet.cmake
[ -f "$toolchain" ] || { echo "no toolchain file for $triplet" >&2; exit 2; }
work=$PWD/build/deps/work-$triplet
rm -rf "$root" "$work"
mkdir -p "$root" "$work"

# suite_source SUITE prints the URIs, a tab and the Signed-By key file of the first
# "deb" entry of the machine's apt sources that serves SUITE (one-line lists
# and deb822 .sources files alike).
suite_source() {
  local suite=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '$1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { for (; i <= NF && $i !~ /\]$/; i++) ; i++ }
        if ($(i + 1) == suite) { print $i "\t"; found = 1; exit }
      } END { exit !found }' "$file" && return
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "") {
          print uris "\t" signed; found = 1; exit
        }
        types = suites = uris = signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
      END { if (!found) flush(); exit !found }' "$file" && return
  done
}

cross_build() {  # cross_build SOURCE_DIR [cmake option...]
  local src=$1
  shift
  cmake -S "$src" -B "$work/$(basename "$src")" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$root" -DBUILD_SHARED_LIBS=OFF \
    "$@" >/dev/null
  cmake --build "$work/$(basename "$src")" -j 6 >/dev/null
  cmake --install "$work/$(basename "$src")" >/dev/null
}

# pugixml from its Debian source package, which needs a deb-src entry for
# the machine's suite: the same mirror as the entry that serves it already.
if ! apt-get source --print-uris pugixml >/dev/null 2>&1; then
  . /etc/os-release
  IFS=$'\t' read -r uris signed_by < <(suite_source "$VERSION_CODENAME") || true
  [ -n "$uris" ] || { echo "no apt source serves $VERSION_CODENAME" >&2; exit 1; }
  {
    printf '%s\n' "Types: deb-src" "URIs: $uris" \
      "Suites: $VERSION_CODENAME $VERSION_CODENAME-updates" "Components: main"
    [ -z "$signed_by" ] || printf 'Signed-By: %s\n' "$signed_by"
  } | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tarnex-deb-src.sources >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq
fi
(cd "$work" && apt-get source -qq pugixml >/dev/null 2>&1)
pugixml_src=$(find "$work" -maxdepth 1 -type d -name 'pugixml-*' | head -n 1)
[ -n "$pugixml_src" ] || { echo "apt-get source pugixml left no source folder" >&2; exit 1; }
cross_build "$pugixml_src" -DPUGIXML_BUILD_TESTS=OFF

cross_build /usr/src/googletest -DBUILD_GMOCK=OFF

# The Boost headers are the same for every target: the prefix links to them,
# with a copy of Debian's CMake files, which find the headers three folders
# above their own (lib/x86_64-linux-gnu/cmake) and here sit one folder higher.
mkdir -p "$root/include" "$root/lib/cmake"
ln -s /usr/include/boost "$root/include/boost"
for package in Boost-1.81.0 boost_headers-1.81.0; do
  cp -r "/usr/lib/x86_64-linux-gnu/cmake/$package" "$root/lib/cmake/"
done
sed -i 's|/\.\./\.\./\.\./include/|/../../include/|' \
  "$root/lib/cmake/boost_headers-1.81.0/boost_headers-config.cmake"

rm -rf "$work"
touch "$root/.complete"
