# The names received files are saved under come from peers: checked here.
if(TARGET clientcore)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  zevi_add_fuzzer(fuzz_received_names
    SOURCES received_names.cpp ${CMAKE_SOURCE_DIR}/client/core/src/files/FileNames.cpp
    INCLUDES ${CMAKE_SOURCE_DIR}/client/core/include
    LIBS zevi::platform Qt6::Core)
endif()
