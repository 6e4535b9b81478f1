# zk_plugin(<name> <sources...>): a Maple device plug-in, built as
# "<name>.so" into the run directory's plug-in folder. It links the shared
# platform layer and compiles in the foundation library; only its entry
# points are exported.
function(zk_plugin name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE zk_base zplatform)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/run/Wtyczki)
endfunction()
