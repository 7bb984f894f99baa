# Messaging server under load from loopback clients (the server runs in a child process).
if(TARGET serverlib AND TARGET varpack)
  zevi_add_benchmark(bench_server_load
    SOURCES server/ServerLoadBench.cpp server/LoadGenerator.cpp server/ServerProcess.cpp
    LIBS zevi::serverlib zevi::varpack)
  target_compile_definitions(bench_server_load PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
endif()
