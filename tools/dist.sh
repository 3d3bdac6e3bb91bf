#!/usr/bin/env bash
# Writes every release file of this commit into dist/: a static tarball for
# each Linux processor, a .deb for each Debian architecture, the Windows zip,
# the web page (also in each of those) and SHA256SUMS over them. Run by `cmake --workflow --preset dist`, whose
# build is this script; the same commit gives the same bytes in any folder,
# at any time, under any time zone and umask.
#
#   tools/dist.sh [PARTS]   builds in PARTS (default build/dist/parts)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
parts=$(mkdir -p "${1:-$source_dir/build/dist/parts}" && cd "${1:-$source_dir/build/dist/parts}" && pwd)
out=$source_dir/dist
cd "$source_dir"
exec </dev/null

# What a run inherits must not reach the files: modes, times and sort order.
umask 022
export TZ=UTC LC_ALL=C.UTF-8
# Every time stamp is the commit's, or, outside a checkout, the date of the
# newest changelog entry; a SOURCE_DATE_EPOCH given by the caller wins.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)
fi
export SOURCE_DATE_EPOCH

fail() {
  echo "dist: $*" >&2
  exit 1
}

# name, toolchain file (none: this machine's g++), kind of release file.
targets=(
  "linux-x86_64 - tarball"
  "linux-aarch64 aarch64-linux-gnu tarball"
  "linux-armhf arm-linux-gnueabihf tarball"
  "amd64 - deb"
  "arm64 aarch64-linux-gnu deb"
  "armhf arm-linux-gnueabihf deb"
  "win64 mingw-w64-x86_64 zip"
)

# Configures and builds one target in PARTS/NAME; build paths are mapped out
# of the programs, so the folder does not show in them. Each map is quoted:
# the compiler's command line is a shell's, and the path may hold blanks.
build_target() {
  local name=$1 toolchain=$2 kind=$3 build=$parts/$1
  local options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    "-DCMAKE_CXX_FLAGS=\"-ffile-prefix-map=$source_dir/=./\" \"-ffile-prefix-map=$build/=./\"")
  [[ $toolchain == - ]] || options+=("-DCMAKE_TOOLCHAIN_FILE=$source_dir/cmake/$toolchain.cmake")
  [[ $kind != tarball ]] || options+=(-DQVS_STATIC=ON)
  cmake -S "$source_dir" -B "$build" "${options[@]}" >"$build.log" 2>&1 &&
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "building $name failed (log above)"; }
}

# The web page, by Debian's emscripten; its node-based steps need Debian's
# node modules where the node on the path is another one.
build_page() {
  local build=$parts/web
  NODE_PATH=/usr/share/nodejs cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    >"$build.log" 2>&1 &&
    NODE_PATH=/usr/share/nodejs cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "building the web page failed (log above)"; }
}

# The builds side by side, sharing the processors.
rm -rf "$parts" "$out"
mkdir -p "$parts" "$out"
jobs=$(( ($(nproc) + ${#targets[@]} - 1) / ${#targets[@]} + 1 ))
pids=()
build_page &
pids+=($!)
for target in "${targets[@]}"; do
  # shellcheck disable=SC2086
  build_target $target &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || fail "a build failed"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$parts/amd64/CMakeCache.txt")
[[ -n $version ]] || fail "no project version"
page=$parts/web/qvs-tools-$version.html

# Staged files: times of the commit, modes fixed by the umask above.
settle() {
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

tarball() {
  local name=$1 top=qvs-tools-$version-$1 stage=$parts/$1.stage
  cmake --install "$parts/$name" --prefix "$stage/$top" --strip >/dev/null
  cmake --install "$parts/$name" --prefix "$stage/$top" --component tarball >/dev/null
  cp "$page" "$stage/$top/"
  settle "$stage"
  tar --create --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
    --numeric-owner --mode=u=rwX,go=rX -C "$stage" "$top" | gzip -9n >"$out/$top.tar.gz"
}

deb() {
  # dpkg-shlibdeps wants a source tree: debian/control, the package's files
  # in debian/PACKAGE.
  local arch=$1 tree=$parts/$1.deb
  local stage=$tree/debian/qvs-tools
  DESTDIR=$stage cmake --install "$parts/$arch" --prefix /usr --strip >/dev/null
  DESTDIR=$stage cmake --install "$parts/$arch" --prefix /usr --component deb_examples >/dev/null
  install -D -m 644 "$page" "$stage/usr/share/qvs-tools/${page##*/}"
  mkdir -p "$stage/DEBIAN"
  printf 'Source: qvs-tools\n\nPackage: qvs-tools\nArchitecture: any\n' >"$tree/debian/control"
  local depends
  depends=$(cd "$tree" && dpkg-shlibdeps -O -e debian/qvs-tools/usr/bin/* 2>"$tree.log") || {
    cat "$tree.log" >&2
    fail "dpkg-shlibdeps for $arch failed; as root: dpkg --add-architecture $arch;" \
      "apt-get update; apt-get install libc6:$arch"
  }
  depends=${depends#shlibs:Depends=}
  # Installed-Size as dpkg-gencontrol counts it: KiB per file, rounded up.
  local size
  size=$(find "$stage/usr" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
  {
    sed -n '1,2p' "$parts/$arch/packaging/control"
    echo "Architecture: $arch"
    echo "Installed-Size: $size"
    echo "Depends: $depends"
    sed -n '3,$p' "$parts/$arch/packaging/control"
  } >"$stage/DEBIAN/control"
  (cd "$stage" && find usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
  settle "$stage"
  dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$stage" \
    "$out/qvs-tools_${version}_$arch.deb" >/dev/null
}

zip_file() {
  local top=qvs-tools-$version-win64 stage=$parts/win64.stage
  cmake --install "$parts/win64" --prefix "$stage/$top" --strip >/dev/null
  cp "$page" "$stage/$top/"
  python3 tools/zip_tree.py "$stage" "$top" "$out/$top.zip"
}

for target in "${targets[@]}"; do
  read -r name _ kind <<<"$target"
  case $kind in
    tarball) tarball "$name" ;;
    deb) deb "$name" ;;
    zip) zip_file ;;
  esac
done
cp "$page" "$out/"
(cd "$out" && sha256sum -- * >SHA256SUMS)
echo "dist: $(ls "$out" | wc -l) files in $out, time stamps of $(date -d "@$SOURCE_DATE_EPOCH" -R)"
(cd "$out" && ls -l --time-style=+ -- *)
