# Fuzz targets for the parsers of the web-service libraries: gzip bodies,
# SOAP and page answers, packed blocks.
if(TARGET soapline)
  zevi_add_fuzzer(fuzz_gzip_body SOURCES gzip_body_fuzz.cpp LIBS zevi::soapline)
  zevi_add_fuzzer(fuzz_soap_answer SOURCES soap_answer_fuzz.cpp LIBS zevi::soapline)
endif()
if(TARGET tamp)
  # The fuzzer also hands its input to the decompressor directly.
  zevi_add_fuzzer(fuzz_unyadata SOURCES unyadata_fuzz.cpp LIBS zevi::tamp
    INCLUDES ${PROJECT_SOURCE_DIR}/tamp/src)
endif()
