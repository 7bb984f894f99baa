# Benchmarks of the emoticon player: rendering one frame, and the program's
# start to its first frame and its memory (native and fallback).
if(TARGET flickmote AND TARGET flickmote_fixtures)
  zevi_add_benchmark(flickmote_render_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/flickmote/RenderBench.cpp
                     LIBS zevi::flickmote flickmote_fixtures)
  target_compile_definitions(flickmote_render_bench PRIVATE ZEVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_executable(flickmote_start_bench ${CMAKE_CURRENT_LIST_DIR}/flickmote/StartBench.cpp)
  target_link_libraries(flickmote_start_bench PRIVATE flickmote_fixtures zevi::warnings)
  target_compile_definitions(flickmote_start_bench PRIVATE FLICKMOTE_BIN="$<TARGET_FILE:Flickmote>")
endif()
