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
if(TARGET mediarelay AND TARGET camcodec)
  # From a block entering A's encoder to its samples leaving B's decoder.
  add_executable(bench_voice_path ${CMAKE_CURRENT_LIST_DIR}/media/VoicePathBench.cpp)
  target_link_libraries(bench_voice_path PRIVATE zevi::mediarelay zevi::mediawire zevi::camcodec
    zevi::testfakes benchmark::benchmark zevi::warnings)
endif()
if(TARGET zevi-call-peer)
  # Real calls between two client processes through a sound server of its own.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  get_target_property(_ui_dir zeviapp SOURCE_DIR)
  add_executable(bench_real_call ${CMAKE_CURRENT_LIST_DIR}/media/RealCallBench.cpp)
  target_include_directories(bench_real_call PRIVATE ${_ui_dir}/tests)
  target_link_libraries(bench_real_call PRIVATE zevi::serverlib zevi::mediarelay zevi::testfakes Qt6::Test zevi::warnings)
  add_dependencies(bench_real_call zevi-call-peer)
endif()
