# Test plug-ins for the host's rules, built into this test's working directory.
set(_fake ${CMAKE_SOURCE_DIR}/tests/maple/fake/fake_plugin.cpp)
set(_variants
  "fake_ok"
  "fake_vmu|FAKE_TYPE=0x00030201,FAKE_VERSION=0x00540A01,FAKE_FUNKCJE"
  "fake_key|FAKE_TYPE=0x00200401"
  "fake_notyp|FAKE_NO_TYP"
  "fake_v0501|FAKE_VERSION=0x00540501"
  "fake_v0B00|FAKE_VERSION=0x00540B00"
  "fake_v0600|FAKE_VERSION=0x00540600"
  "fake_v0AFF|FAKE_VERSION=0x00540AFF"
  "fake_kind2|FAKE_TYPE=0x00270102"
  "fake_noprep|FAKE_NO_PRZYGOTUJ"
  "fake_notransfer|FAKE_NO_TRANSFER"
  "fake_prepfail|FAKE_PRZYGOTUJ_FAILURE=-1104"
  "fake_runfail|FAKE_URUCHOM_RESULT=-1104")
foreach(v ${_variants})
  string(REPLACE "|" ";" _parts "${v}")
  string(REPLACE "," ";" _parts "${_parts}")
  list(GET _parts 0 _name)
  list(LENGTH _parts _n)
  add_library(${_name} MODULE ${_fake})
  set_target_properties(${_name} PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testrun/maple/Wtyczki)
  target_include_directories(${_name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/maple/fake)
  if(_n GREATER 1)
    list(SUBLIST _parts 1 -1 _defs)
    target_compile_definitions(${_name} PRIVATE ${_defs})
  endif()
  target_link_libraries(${_name} PRIVATE zplatform)
  add_dependencies(test_maple ${_name})
endforeach()
foreach(p ZelkoraPAD ZelkoraKEY ZelkoraVMU)
  if(TARGET ${p})
    add_dependencies(test_maple ${p})
  endif()
endforeach()
