# The skin: loading and installing it, and repainting after a hue change.
if(TARGET zevi::veneer)
  zevi_add_benchmark(bench_veneer SOURCES ${CMAKE_CURRENT_LIST_DIR}/veneer/VeneerBench.cpp
    LIBS zevi::veneer)
  target_compile_definitions(bench_veneer PRIVATE
    VENEER_SKINS_DIR="${CMAKE_SOURCE_DIR}/client/assets/skins")
endif()
