# Screen capture: from the request to the frozen overlay on the screen.
if(TARGET zevi::snapframe)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  zevi_add_benchmark(snapframe_bench SOURCES snapframe_bench.cpp LIBS zevi::snapframe Qt6::Test)
endif()
