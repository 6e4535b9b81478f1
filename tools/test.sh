#!/bin/sh
# Installs what is missing, builds and runs every test: once in the normal
# build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
# tools/test.sh [--fast]  (--fast: the normal build only)
set -e
cd "$(dirname "$0")/.."
./tools/install-deps.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZELKORA_NO_DIALOGS=1
jobs=${ZK_JOBS:-$(nproc)}
./tools/build.sh build RelWithDebInfo
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
if [ "$1" != "--fast" ]; then
  ./tools/build.sh build-san Sanitize
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd build-san && ctest --output-on-failure -j"$jobs" --timeout 900)
  # The disc-image parsers under libFuzzer, for a bounded number of inputs.
  ./tools/fuzz.sh 10000
fi
