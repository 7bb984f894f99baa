# The names received files are saved under come from peers: checked here.
if(TARGET clientcore)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  add_executable(fuzz_received_names ${CMAKE_CURRENT_LIST_DIR}/received_names.cpp
    ${CMAKE_SOURCE_DIR}/client/core/src/FileNames.cpp)
  target_include_directories(fuzz_received_names PRIVATE ${CMAKE_SOURCE_DIR}/client/core/include)
  target_compile_options(fuzz_received_names PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_received_names PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_received_names PRIVATE zevi::platform Qt6::Core zevi::warnings)
endif()
