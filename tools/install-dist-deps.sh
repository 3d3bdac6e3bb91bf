#!/usr/bin/env bash
# Installs, as root on Debian 12, what `cmake --workflow --preset dist` needs
# and what its checks (tools/check-dist.sh, check-package.sh,
# check-windows-package.sh) need besides: the build tools, the cross
# compilers for aarch64 and armhf, mingw-w64 for the Windows zip, dpkg-dev
# with the targets' C libraries for dpkg-shlibdeps, groff for the pages,
# emscripten for the web page, and qemu-user, lintian, wine, diffoscope and
# sox (the READMEs' round trip) for the checks. CI runs it.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture arm64
dpkg --add-architecture armhf
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ python3 git gzip \
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-mingw-w64-x86-64-posix \
  dpkg-dev libc6:arm64 libc6:armhf groff-base man-db file \
  qemu-user lintian wine wine64 diffoscope-minimal emscripten sox >/dev/null
