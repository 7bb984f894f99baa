# zevi::warnings carries the warning flags; every target links it privately.
add_library(zevi_warnings INTERFACE)
add_library(zevi::warnings ALIAS zevi_warnings)
target_compile_options(zevi_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra -Wpedantic>
  $<$<AND:$<BOOL:${ZEVI_WERROR}>,$<COMPILE_LANGUAGE:CXX,C>>:-Werror>)
target_compile_definitions(zevi_warnings INTERFACE QT_NO_CONTEXTLESS_CONNECT)
