# The messaging server's packet handling, fed with arbitrary client bytes, and
# the web service's query reader and SOAP call reader, and the settings file. The fuzz build
# instruments the server library itself, so the targets link it.
if(TARGET serverlib)
  zevi_add_fuzzer(fuzz_server_packets SOURCES server_packets.cpp
    INCLUDES ${ZEVI_SERVER_SRC}
    DEFINITIONS ASIO_STANDALONE ASIO_NO_DEPRECATED
    LIBS zevi::serverlib zevi::varpack zevi::platform Threads::Threads)
  zevi_add_fuzzer(fuzz_query_shapes SOURCES query_shapes.cpp
    INCLUDES ${ZEVI_SERVER_SRC}
    LIBS zevi::serverlib)
  zevi_add_fuzzer(fuzz_server_config SOURCES server_config.cpp
    INCLUDES ${ZEVI_SERVER_SRC}
    LIBS zevi::serverlib)
endif()
