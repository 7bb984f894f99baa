# Maintainer of the Debian packages (cmake/ZeviPackaging.cmake and the
# packages' changelogs).
set(ZEVI_PACKAGE_MAINTAINER "ZEVI developers <zevi-dev@example.org>"
  CACHE STRING "Maintainer field of the Debian packages")

# zevi_install_program(<target> COMPONENT <component>)
# installs a program in bin/ and every shared library of the project it links,
# directly or through other libraries, in the private folder lib/zevi/ (the
# program's RPATH points there; the libraries find each other by $ORIGIN).
function(_zevi_shared_closure target out_var)
  set(found ${${out_var}})
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS direct iface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET "${lib}")
      continue()
    endif()
    get_target_property(real ${lib} ALIASED_TARGET)
    if(real)
      set(lib ${real})
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(type ${lib} TYPE)
    if(imported OR lib IN_LIST found)
      continue()
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${lib})
    endif()
    if(type MATCHES "LIBRARY$")
      _zevi_shared_closure(${lib} found)
    endif()
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

function(zevi_install_program target)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  set(libs "")
  _zevi_shared_closure(${target} libs)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/zevi")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
  if(libs)
    # Every library gets a build RPATH entry, so installing can set $ORIGIN
    # in each (a library that links no other one of ours would have none).
    foreach(lib IN LISTS libs)
      get_target_property(rpath ${lib} BUILD_RPATH)
      if(NOT rpath)
        set_target_properties(${lib} PROPERTIES BUILD_RPATH "$ORIGIN")
      endif()
    endforeach()
    install(TARGETS ${libs} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zevi
      COMPONENT ${ARG_COMPONENT})
  endif()
endfunction()
