#!/bin/sh
# Configures and builds one build tree: tools/build.sh [build dir] [build type]
set -e
cd "$(dirname "$0")/.."
dir=${1:-build}
type=${2:-RelWithDebInfo}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake -DCMAKE_BUILD_TYPE="$type" >/dev/null
fi
cmake --build "$dir" -- -j"${ZK_JOBS:-$(nproc)}"
