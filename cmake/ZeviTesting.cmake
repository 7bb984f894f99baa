# zevi_add_gtest(<target> SOURCES <files...> LIBS <libs...> [LABELS <labels...>])
# builds one GoogleTest program and registers each of its tests with CTest.
function(zevi_add_gtest target)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main zevi::warnings)
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# zevi_add_library(<name> [SHARED|STATIC] SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
# builds a library with its public headers under include/ and an alias zevi::<name>.
function(zevi_add_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()
  add_library(zevi::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS} zevi::warnings)
endfunction()

# zevi_add_webengine_test(<target> <sources...> LIBS <libs...>) builds a QtTest
# program that shows Qt WebEngine pages and registers it to run on a virtual
# display (xvfb-run) with the sandbox off; labelled "webengine" and
# "no-sanitizer" (the sanitizer build has no UI).
function(zevi_add_webengine_test target)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} zevi::warnings)
  find_program(ZEVI_XVFB_RUN xvfb-run)
  if(ZEVI_XVFB_RUN)
    add_test(NAME ${target} COMMAND ${ZEVI_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${target}>)
    set(_platform xcb)
  else()
    add_test(NAME ${target} COMMAND ${target})
    set(_platform offscreen)
  endif()
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${_platform};QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"
    LABELS "webengine;no-sanitizer" TIMEOUT 180)
endfunction()
