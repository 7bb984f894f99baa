# Messaging server under load from loopback clients (the server runs in a child process).
if(TARGET serverlib AND TARGET varpack)
  zevi_add_benchmark(bench_server_load
    SOURCES server/ServerLoadBench.cpp server/LoadGenerator.cpp server/ServerProcess.cpp
    LIBS zevi::serverlib zevi::varpack)
  target_compile_definitions(bench_server_load PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
endif()

# Logins with real password hashes: a storm of accounts, and a real login
# among wrong passwords in flight (a plain protocol client of the server's tests).
if(TARGET serverlib AND TARGET varpack)
  zevi_add_benchmark(bench_login_storm
    SOURCES server/LoginStormBench.cpp server/LoadGenerator.cpp server/ServerProcess.cpp
    LIBS zevi::serverlib zevi::varpack)
  target_include_directories(bench_login_storm PRIVATE ${ZEVI_SERVER_SRC}
    ${CMAKE_SOURCE_DIR}/server/tests)
  target_compile_definitions(bench_login_storm PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
endif()

# The directory web service's search, one page at the server.
if(TARGET serverlib)
  zevi_add_benchmark(bench_directory SOURCES server/DirectoryBench.cpp LIBS zevi::serverlib zevi::platform)
  target_include_directories(bench_directory PRIVATE ${ZEVI_SERVER_SRC})
endif()

# The messaging link inside TLS against the plain one, in one run.
if(TARGET serverlib AND TARGET testsupport)
  zevi_add_benchmark(bench_tls_link SOURCES server/TlsLinkBench.cpp
    LIBS zevi::serverlib zevi::relaycore zevi::wireline zevi::testsupport zevi::varpack)
  target_include_directories(bench_tls_link PRIVATE ${ZEVI_SERVER_SRC} ${CMAKE_SOURCE_DIR}/server/tests)
  target_compile_definitions(bench_tls_link PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
endif()
