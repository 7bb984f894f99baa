# The downloader against libcurl fetching the same 200 MB file from a
# loopback HTTP server in the same run.
if(TARGET httpdownload)
  find_package(CURL REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZEVI_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  zevi_add_benchmark(httpdownload_bench SOURCES httpdownload_bench.cpp
    LIBS zevi::httpdownload CURL::libcurl PkgConfig::ZEVI_BENCH_HTTPLIB Threads::Threads)
endif()
