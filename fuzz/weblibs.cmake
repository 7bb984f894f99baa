# Fuzz targets for the parsers of the web-service libraries: gzip bodies,
# SOAP and page answers, packed blocks.
function(weblibs_fuzz_target name source lib)
  if(NOT TARGET ${lib})
    return()
  endif()
  # The library is instrumented too, so that coverage guides the fuzzer.
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(${lib} PRIVATE -fsanitize=address,undefined)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE zevi::${lib} zevi::warnings)
endfunction()

weblibs_fuzz_target(fuzz_gzip_body gzip_body_fuzz.cpp soapline)
weblibs_fuzz_target(fuzz_soap_answer soap_answer_fuzz.cpp soapline)
weblibs_fuzz_target(fuzz_unyadata unyadata_fuzz.cpp tamp)
if(TARGET fuzz_unyadata)
  target_include_directories(fuzz_unyadata PRIVATE ${PROJECT_SOURCE_DIR}/tamp/src)
endif()
