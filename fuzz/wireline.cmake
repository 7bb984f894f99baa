# Fuzz target for the file of accepted server certificates and typed fingerprints.
if(TARGET wireline)
  zevi_add_fuzzer(fuzz_pin_file SOURCES pin_file_fuzz.cpp LIBS zevi::wireline)
endif()
