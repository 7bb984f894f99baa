# Fuzz targets of the media path. The libraries are shared with programs that
# are not instrumented, so each target gets an instrumented copy of the code
# it exercises instead of changing the library's own flags.
function(zevi_media_fuzz_copy name original)
  get_target_property(srcs ${original} SOURCES)
  get_target_property(dir ${original} SOURCE_DIR)
  set(abs)
  foreach(src IN LISTS srcs)
    if(IS_ABSOLUTE ${src})
      list(APPEND abs ${src})
    else()
      list(APPEND abs ${dir}/${src})
    endif()
  endforeach()
  add_library(${name} STATIC ${abs})
  get_target_property(inc ${original} INCLUDE_DIRECTORIES)
  target_include_directories(${name} PUBLIC ${inc})
  get_target_property(libs ${original} LINK_LIBRARIES)
  target_link_libraries(${name} PUBLIC ${libs})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endfunction()

# The media datagram handlers of the client session and of the relay.
if(TARGET mediawire AND TARGET mediarelay)
  zevi_media_fuzz_copy(mediawire_fuzz mediawire)
  add_executable(fuzz_media_datagram
    ${CMAKE_CURRENT_LIST_DIR}/media/MediaDatagramFuzz.cpp
    ${PROJECT_SOURCE_DIR}/server/relay/src/RelayRouter.cpp)
  target_include_directories(fuzz_media_datagram PRIVATE
    ${PROJECT_SOURCE_DIR}/server/relay/include
    ${PROJECT_SOURCE_DIR}/media/mediabridge/wire/tests ${PROJECT_SOURCE_DIR}/server/relay/tests)
  target_compile_options(fuzz_media_datagram PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_media_datagram PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_media_datagram PRIVATE mediawire_fuzz)
endif()

# Received video: any byte string handed to the decoder wrapper, including
# streams that declare another picture size or format.
if(NOT TARGET camcodec AND EXISTS ${PROJECT_SOURCE_DIR}/media/camwave/codec/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/media/camwave/codec ${CMAKE_BINARY_DIR}/fuzz/camcodec)
endif()
if(TARGET camcodec)
  zevi_media_fuzz_copy(camcodec_fuzz camcodec)
  add_executable(fuzz_video_decoder ${CMAKE_CURRENT_LIST_DIR}/media/VideoDecoderFuzz.cpp)
  target_compile_options(fuzz_video_decoder PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_video_decoder PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_video_decoder PRIVATE camcodec_fuzz)
endif()
