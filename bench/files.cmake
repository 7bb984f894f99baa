# File transfer between two client cores through the messaging server
# (server and receiving client in child processes).
if(TARGET serverlib AND TARGET clientcore)
  zevi_add_benchmark(bench_file_transfer
    SOURCES files/FileTransferBench.cpp server/ServerProcess.cpp
    LIBS zevi::clientcore zevi::serverlib)
endif()
