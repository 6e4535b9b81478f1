#!/bin/sh
# Installs what a Debian 12 machine lacks to build and test Zelkora (run as root).
# Idempotent: when every package is present it only checks and returns.
set -e

PKGS_NATIVE="cmake ninja-build g++ g++-multilib pkg-config fonts-dejavu-core \
binutils-sh4-linux-gnu binutils-arm-none-eabi xxd genisoimage clang-14 libclang-rt-14-dev"
PKGS_I386="libsdl2-dev:i386 libfreetype-dev:i386 libgl-dev:i386 libegl-dev:i386 \
libgl1-mesa-dri:i386 libegl-mesa0:i386 libglx-mesa0:i386 libgtest-dev:i386 libstdc++6:i386 \
glslang-dev:i386 libspirv-cross-c-shared-dev:i386"

SUDO=""
[ "$(id -u)" = "0" ] || SUDO="sudo"

missing=""
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
installed=$(dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Status}\n' 2>/dev/null | awk '$2=="installed"{print $1}')
for p in $PKGS_NATIVE $PKGS_I386; do
  case "$p" in *:*) q=$p ;; *) q="$p:amd64 $p:all" ;; esac
  found=0
  for x in $q; do
    if printf '%s\n' "$installed" | grep -qxF "$x"; then found=1; fi
  done
  [ $found = 1 ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

# sudo drops the environment: the front end is passed on the command line.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
