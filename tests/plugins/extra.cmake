# The device plug-ins these tests load from the run directory.
foreach(p ZelkoraPAD ZelkoraKEY ZelkoraVMU)
  if(TARGET ${p})
    add_dependencies(test_plugins ${p})
  endif()
endforeach()
# The tests drive SDL's virtual joysticks and key events themselves.
pkg_check_modules(ZK_TEST_SDL2 IMPORTED_TARGET sdl2)
if(ZK_TEST_SDL2_FOUND)
  target_link_libraries(test_plugins PRIVATE PkgConfig::ZK_TEST_SDL2)
endif()
