# Benchmarks of the packing of service parameter blocks and of reading
# service answers.
if(TARGET tamp)
  zevi_add_benchmark(tamp_bench SOURCES tamp_bench.cpp LIBS zevi::tamp)
endif()
if(TARGET soapline)
  zevi_add_benchmark(soapline_bench SOURCES soapline_bench.cpp LIBS zevi::soapline)
endif()
