# The messaging server's packet handling, fed with arbitrary client bytes.
if(TARGET serverlib AND TARGET varpack)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZEVI_FUZZ_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  pkg_check_modules(ZEVI_FUZZ_SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(ZEVI_FUZZ_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(fuzz_server_packets ${CMAKE_CURRENT_LIST_DIR}/server_packets.cpp ${ZEVI_SERVER_SOURCES})
  target_include_directories(fuzz_server_packets PRIVATE ${ZEVI_SERVER_SRC}
    ${CMAKE_SOURCE_DIR}/server/include ${CMAKE_SOURCE_DIR}/server/relay/include)
  target_compile_definitions(fuzz_server_packets PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
  target_compile_options(fuzz_server_packets PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_server_packets PRIVATE -fsanitize=fuzzer,address,undefined)
  find_package(pugixml REQUIRED)
  target_link_libraries(fuzz_server_packets PRIVATE zevi::varpack zevi::platform zevi::tamp zevi::soapline pugixml::pugixml
    PkgConfig::ZEVI_FUZZ_SQLITE3 PkgConfig::ZEVI_FUZZ_SODIUM PkgConfig::ZEVI_FUZZ_HTTPLIB Threads::Threads)
endif()

# The web service's query reader and SOAP call reader.
if(TARGET serverlib)
  find_package(pugixml REQUIRED)
  add_executable(fuzz_query_shapes ${CMAKE_CURRENT_LIST_DIR}/query_shapes.cpp
    ${ZEVI_SERVER_SRC}/QueryShapes.cpp ${ZEVI_SERVER_SRC}/SoapMessages.cpp)
  target_include_directories(fuzz_query_shapes PRIVATE ${ZEVI_SERVER_SRC} ${CMAKE_SOURCE_DIR}/server/include)
  target_compile_options(fuzz_query_shapes PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_query_shapes PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_query_shapes PRIVATE pugixml::pugixml)
endif()
