# Benchmarks of the packing of service parameter blocks and of reading
# service answers.
if(TARGET tamp)
  add_executable(tamp_bench ${CMAKE_CURRENT_LIST_DIR}/tamp_bench.cpp)
  target_link_libraries(tamp_bench PRIVATE zevi::tamp benchmark::benchmark zevi::warnings)
endif()
if(TARGET soapline)
  add_executable(soapline_bench ${CMAKE_CURRENT_LIST_DIR}/soapline_bench.cpp)
  target_link_libraries(soapline_bench PRIVATE zevi::soapline benchmark::benchmark zevi::warnings)
endif()
