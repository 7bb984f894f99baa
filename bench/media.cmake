# Benchmarks of the media path: speech and video codecs, the media relay.
if(TARGET camcodec)
  add_executable(bench_call_codecs ${CMAKE_CURRENT_LIST_DIR}/media/CallCodecsBench.cpp)
  target_link_libraries(bench_call_codecs PRIVATE zevi::camcodec zevi::testfakes benchmark::benchmark zevi::warnings)
endif()
if(TARGET mediarelay)
  add_executable(bench_media_relay ${CMAKE_CURRENT_LIST_DIR}/media/MediaRelayBench.cpp)
  target_link_libraries(bench_media_relay PRIVATE zevi::mediarelay zevi::mediawire zevi::testfakes
    benchmark::benchmark zevi::warnings)
endif()
