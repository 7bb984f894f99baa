# Start-up of the program zevi: launch to the login dialog, login to the main
# window, memory after login.
if(TARGET zevi AND TARGET serverlib)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/StartupBench.cpp)
  target_link_libraries(bench_startup PRIVATE zevi::serverlib zevi::testfakes Qt6::Core zevi::warnings)
  add_dependencies(bench_startup zevi zevi-server-web)
endif()
