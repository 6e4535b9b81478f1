# The device plug-ins these tests load from the run directory.
foreach(p ZelkoraPAD ZelkoraKEY ZelkoraVMU)
  if(TARGET ${p})
    add_dependencies(test_plugins ${p})
  endif()
endforeach()
