# The client's readers of peer-controlled bytes: rich message bodies, event
# arguments and the rich-message assembly. Built from their sources so the
# fuzzer sees their coverage.
if(TARGET clientcore AND TARGET varpack)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  set(_core ${CMAKE_SOURCE_DIR}/client/core/src)
  add_executable(fuzz_clientcore_messages ${CMAKE_CURRENT_LIST_DIR}/clientcore_messages.cpp
    ${_core}/MessageWire.cpp ${_core}/EventDecode.cpp ${_core}/RichAssembler.cpp ${_core}/Records.cpp
    ${_core}/SafeNames.cpp ${CMAKE_SOURCE_DIR}/varpack/src/XVarArray.cpp)
  target_include_directories(fuzz_clientcore_messages PRIVATE
    ${CMAKE_SOURCE_DIR}/client/core/include ${CMAKE_SOURCE_DIR}/varpack/include)
  target_compile_options(fuzz_clientcore_messages PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_clientcore_messages PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_clientcore_messages PRIVATE zevi::platform Qt6::Core)
endif()
