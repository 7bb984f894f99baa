# Fuzz target for the downloader's reading of answer headers.
if(TARGET httpdownload)
  zevi_add_fuzzer(fuzz_http_head SOURCES http_head_fuzz.cpp LIBS zevi::httpdownload)
endif()
