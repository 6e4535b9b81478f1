# The machine tests load the memory-card plug-in from the build's run folder.
if(TARGET ZelkoraVMU)
  add_dependencies(test_present ZelkoraVMU)
endif()
