# Zelkora's own boot program for the run directory: tools/boot/boot.s,
# assembled at build time into a 2 MB boot ROM image (padded with 0xFF) and
# a 128 KB flash image of zero bytes, in ${CMAKE_BINARY_DIR}/boot/.
# Used by tools/run.sh when the user has supplied no BIOS and flash image.
set(ZK_BOOT_DIR ${CMAKE_BINARY_DIR}/boot)
file(MAKE_DIRECTORY ${ZK_BOOT_DIR})
set(_boot_src ${CMAKE_SOURCE_DIR}/tools/boot/boot.s)
add_custom_command(OUTPUT ${ZK_BOOT_DIR}/BIOS.bin ${ZK_BOOT_DIR}/FLASH.bin
  COMMAND ${SH4_AS} --isa=sh4 -little -o ${ZK_BOOT_DIR}/boot.o ${_boot_src}
  COMMAND ${SH4_LD} -EL -Ttext=0xa0000000 -e 0 -o ${ZK_BOOT_DIR}/boot.elf ${ZK_BOOT_DIR}/boot.o
  COMMAND ${SH4_OBJCOPY} -O binary --pad-to=0xa0200000 --gap-fill=0xff ${ZK_BOOT_DIR}/boot.elf ${ZK_BOOT_DIR}/BIOS.bin
  COMMAND dd if=/dev/zero of=${ZK_BOOT_DIR}/FLASH.bin bs=1024 count=128 status=none
  DEPENDS ${_boot_src} VERBATIM)
add_custom_target(boot_rom ALL DEPENDS ${ZK_BOOT_DIR}/BIOS.bin ${ZK_BOOT_DIR}/FLASH.bin)
