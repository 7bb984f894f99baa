# The skin file reader: its sources need no Qt, so the fuzzer builds them
# whether or not the UI is built.
set(_veneer_dir ${CMAKE_SOURCE_DIR}/veneer)
zevi_add_fuzzer(fuzz_skin_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_file_fuzz.cpp ${_veneer_dir}/src/SkinArchive.cpp
    ${_veneer_dir}/src/SkinObjects.cpp ${_veneer_dir}/src/SkinFile.cpp
    ${_veneer_dir}/src/AnchorLayout.cpp
  INCLUDES ${_veneer_dir}/include)
