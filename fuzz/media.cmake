# The media datagram handlers of the client session and of the relay.
if(TARGET mediawire AND TARGET mediarelay)
  # Instrument the handlers themselves so the fuzzer sees their branches.
  target_compile_options(mediawire PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(fuzz_media_datagram
    ${CMAKE_CURRENT_LIST_DIR}/media/MediaDatagramFuzz.cpp
    ${PROJECT_SOURCE_DIR}/server/relay/src/RelayRouter.cpp)
  target_include_directories(fuzz_media_datagram PRIVATE
    ${PROJECT_SOURCE_DIR}/server/relay/include
    ${PROJECT_SOURCE_DIR}/media/mediabridge/wire/tests ${PROJECT_SOURCE_DIR}/server/relay/tests)
  target_compile_options(fuzz_media_datagram PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_media_datagram PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_media_datagram PRIVATE zevi::mediawire)
endif()
