#!/bin/sh
# Starts the emulator in its run directory build/run, laid out here: default
# INI files from tools/rundir/, the folders "ROM", "Wtyczki" and "Zrzuty".
#   tools/run.sh [disc image]   (ISO, CDI or GDI; without one, no disc)
# The image path goes into "GDROM.ini" of the run directory, whose other
# settings (the drive's threading mode "GDMT") are kept.
# Without a console BIOS in ROM/ (BIOS_EU.bin, BIOS_USA.bin or BIOS_JP.bin),
# Zelkora's own boot program (tools/boot/boot.s, built into build/boot/) is
# used as ROM/BIOS_EU.bin with an empty ROM/FLASH_EU.bin.
set -e
image=""
if [ -n "$1" ]; then
  [ -f "$1" ] || { echo "No disc image at $1" >&2; exit 1; }
  image="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fi
cd "$(dirname "$0")/.."
top=$(pwd)
build=${ZELKORA_BUILD:-build}
run="$build/run"
mkdir -p "$run/ROM" "$run/Wtyczki" "$run/Zrzuty"
for f in tools/rundir/*; do
  [ -e "$run/$(basename "$f")" ] || cp "$f" "$run/"
done
# A boot image that an earlier start copied in is ours, not the user's:
# refresh it from the build.
if [ -e "$run/ROM/.zelkora-boot" ]; then
  rm -f "$run/ROM/BIOS_EU.bin" "$run/ROM/.zelkora-boot"
fi
if [ ! -e "$run/ROM/BIOS_EU.bin" ] && [ ! -e "$run/ROM/BIOS_USA.bin" ] && [ ! -e "$run/ROM/BIOS_JP.bin" ]; then
  boot="$build/boot"
  if [ ! -f "$boot/BIOS.bin" ]; then
    # The build does not lay out the boot program: assemble it here.
    mkdir -p "$boot"
    sh4-linux-gnu-as --isa=sh4 -little -o "$boot/boot.o" tools/boot/boot.s
    sh4-linux-gnu-ld -EL -Ttext=0xa0000000 -e 0 -o "$boot/boot.elf" "$boot/boot.o"
    sh4-linux-gnu-objcopy -O binary --pad-to=0xa0200000 --gap-fill=0xff "$boot/boot.elf" "$boot/BIOS.bin"
    dd if=/dev/zero of="$boot/FLASH.bin" bs=1024 count=128 status=none
  fi
  echo "No console BIOS in $run/ROM: starting Zelkora's own boot program." >&2
  cp "$boot/BIOS.bin" "$run/ROM/BIOS_EU.bin"
  : > "$run/ROM/.zelkora-boot"
  [ -e "$run/ROM/FLASH_EU.bin" ] || cp "$boot/FLASH.bin" "$run/ROM/FLASH_EU.bin"
fi
# A region whose flash image is missing gets an empty one beside its BIOS.
for r in EU USA JP; do
  if [ -e "$run/ROM/BIOS_$r.bin" ] && [ ! -e "$run/ROM/FLASH_$r.bin" ]; then
    dd if=/dev/zero of="$run/ROM/FLASH_$r.bin" bs=1024 count=128 status=none
  fi
done
# The disc of this start: "image" in section "Settings" of "GDROM.ini".
gdmt=$(grep -i '^[[:space:]]*GDMT[[:space:]]*=' "$run/GDROM.ini" 2>/dev/null | head -n 1 || true)
{
  printf '[Settings]\r\n'
  [ -n "$gdmt" ] && printf '%s\n' "$gdmt"
  printf 'image=%s\r\n' "$image"
} > "$run/GDROM.ini.new"
mv "$run/GDROM.ini.new" "$run/GDROM.ini"
case "$build" in
  /*) program="$build/Zelkora" ;;
  *) program="$top/$build/Zelkora" ;;
esac
cd "$run"
exec "$program"
