# Guest programs for tests: SH-4 (*.s under tests/guest/) and ARM7
# (*.s under tests/guest/arm/) assembled with Debian's cross binutils into
# raw images in ${ZK_GUEST_DIR}, loaded at their link address.
find_program(SH4_AS sh4-linux-gnu-as)
find_program(SH4_LD sh4-linux-gnu-ld)
find_program(SH4_OBJCOPY sh4-linux-gnu-objcopy)
find_program(ARM_AS arm-none-eabi-as)
find_program(ARM_LD arm-none-eabi-ld)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy)
set(ZK_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
file(MAKE_DIRECTORY ${ZK_GUEST_DIR})
set(ZK_GUEST_IMAGES)
# The SH-4 programs' shared include files: a change reassembles every program.
file(GLOB ZK_GUEST_INCLUDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/guest/*.inc)

# zk_guest_sh4(<source> [ORG <address>] [NAME <name>] [DEFSYM <symbol=value>...])
#   -> ${ZK_GUEST_DIR}/<name>.bin (the source's name unless NAME is given)
function(zk_guest_sh4 src)
  cmake_parse_arguments(G "" "ORG;NAME" "DEFSYM" ${ARGN})
  if(NOT G_ORG)
    set(G_ORG 0x8c010000)
  endif()
  get_filename_component(name ${src} NAME_WE)
  if(G_NAME)
    set(name ${G_NAME})
  endif()
  set(defsyms)
  foreach(d ${G_DEFSYM})
    list(APPEND defsyms --defsym ${d})
  endforeach()
  set(o ${ZK_GUEST_DIR}/${name}.o)
  set(e ${ZK_GUEST_DIR}/${name}.elf)
  set(b ${ZK_GUEST_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${b}
    COMMAND ${SH4_AS} --isa=sh4 -little ${defsyms} -I ${CMAKE_SOURCE_DIR}/tests/guest -o ${o} ${src}
    COMMAND ${SH4_LD} -EL -Ttext=${G_ORG} -e 0 -o ${e} ${o}
    COMMAND ${SH4_OBJCOPY} -O binary ${e} ${b}
    DEPENDS ${src} ${ZK_GUEST_INCLUDES} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY ZK_GUEST_IMAGES ${b})
endfunction()

function(zk_guest_arm src)
  get_filename_component(name ${src} NAME_WE)
  set(o ${ZK_GUEST_DIR}/arm_${name}.o)
  set(e ${ZK_GUEST_DIR}/arm_${name}.elf)
  set(b ${ZK_GUEST_DIR}/arm_${name}.bin)
  add_custom_command(OUTPUT ${b}
    COMMAND ${ARM_AS} -march=armv4 -o ${o} ${src}
    COMMAND ${ARM_LD} -Ttext=0 -e 0 -o ${e} ${o}
    COMMAND ${ARM_OBJCOPY} -O binary ${e} ${b}
    DEPENDS ${src} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY ZK_GUEST_IMAGES ${b})
endfunction()
