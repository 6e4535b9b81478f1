#!/bin/sh
# Builds the libFuzzer target over the disc-image parsers with clang (i686,
# AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/ and runs
# it for a bounded number of inputs from the seed corpus.
#   tools/fuzz.sh [runs]   (default 20000; the normal build must exist)
set -e
cd "$(dirname "$0")/.."
runs=${1:-20000}
out=build-fuzz
mkdir -p "$out/corpus"
clang=$(command -v clang++-14 || command -v clang++)
"$clang" -m32 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. -Iplatform/include -o "$out/disc_fuzz" \
  tests/discfuzz/disc_fuzz.cpp gdrom/image.cpp gdrom/cdda.cpp tools/fuzz/stubs.cpp \
  base/refstring.cpp base/text.cpp base/errors.cpp base/ptrarray.cpp base/ringbuffer.cpp \
  -Lbuild -lzplatform -Wl,-rpath,"$(pwd)/build" -lpthread
# Seeds: one small image of each kind, made with the repo's own tool; the
# first byte picks the kind (0 ISO, 1 CDI, 2 GDI).
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seed() { printf "\\$(printf '%03o' "$1")" > "$seeds/$2"; cat "$3" >> "$seeds/$2"; }
head -c 4096 /dev/zero > "$tmp/a.iso"
seed 0 iso "$tmp/a.iso"
build/mkdisc cdi 2 "$tmp/a.cdi" mode1:2048:0:2
seed 1 cdi2 "$tmp/a.cdi"
build/mkdisc cdi 3 "$tmp/b.cdi" audio:2352:0:2 mode2:2336:1:1
seed 1 cdi3 "$tmp/b.cdi"
build/mkdisc cdi 3.5 "$tmp/c.cdi" mode2:2352:0:2,audio:2352:0:1
seed 1 cdi35 "$tmp/c.cdi"
printf '3\n1 0 4 2352 t1.bin 0\n2 600 0 2352 t2.bin 0\n3 45000 4 2352 t3.bin 0\n' > "$tmp/g"
printf '\000' >> "$tmp/g"
build/mkdisc raw "$tmp/t.bin" mode1:2352:150:3
cat "$tmp/t.bin" >> "$tmp/g"
seed 2 gdi "$tmp/g"
ASAN_OPTIONS=detect_leaks=0 "$out/disc_fuzz" -runs="$runs" -max_len=16384 -timeout=10 "$out/corpus" "$seeds"
