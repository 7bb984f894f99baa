# The fuzz build (ZEVI_FUZZ, clang only) instruments all of its code for
# coverage and the sanitizers, so that every fuzzer sees inside the libraries
# it links; programs that are not fuzzers just carry the sanitizer runtime.
if(ZEVI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZEVI_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # Optimised whatever the build type: unoptimised, every inline function of
  # the standard library is a call with coverage counters of its own, which
  # makes each input several times slower to run and to account for.
  add_compile_options(-O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# zevi_add_fuzzer(<target> SOURCES <files...> [LIBS <libs...>] [INCLUDES <dirs...>]
#                 [DEFINITIONS <defs...>])
# builds one libFuzzer program from its entry file and the libraries it feeds.
function(zevi_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES;DEFINITIONS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} zevi::warnings)
endfunction()

# zevi_fuzz_instrument(<library>): instrumenting one library for the fuzzers
# was needed before the fuzz build instrumented everything; fuzz parts written
# then still call it, and there is nothing left for it to do.
function(zevi_fuzz_instrument lib)
endfunction()
