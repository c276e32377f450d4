# Test programs run under Wine: one 64-bit prefix per build folder, one
# persistent wineserver and one Xvfb display, started by a fixture and
# stopped at the end of the run.
set(HP_WINE_SH "${CMAKE_SOURCE_DIR}/tools/wine.sh")
set(HP_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${HP_WINE_SH};run;${CMAKE_BINARY_DIR}")

# Paths of the build tree as Windows programs under Wine see them (drive Z: is /).
string(REPLACE "/" "\\\\" HP_BUILD_DIR_WIN "Z:${CMAKE_BINARY_DIR}")
string(REPLACE "/" "\\\\" HP_SOURCE_DIR_WIN "Z:${CMAKE_SOURCE_DIR}")

if(HP_TESTS)
  add_test(NAME wine_start COMMAND "${HP_WINE_SH}" start "${CMAKE_BINARY_DIR}")
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_stop COMMAND "${HP_WINE_SH}" stop "${CMAKE_BINARY_DIR}")
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# hp_wine_test(<target> [LOCKS <resource>...] [TIMEOUT <s>] [ARGS <arg>...] [INSTALLED])
# One ctest entry per test program, run under Wine. LOCKS serialises
# programs that share the registry, the driver service or window names.
# INSTALLED programs need the system installed into the prefix first.
function(hp_wine_test target)
  cmake_parse_arguments(T "INSTALLED" "TIMEOUT" "LOCKS;ARGS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  target_compile_definitions(${target} PRIVATE
    "HP_BUILD_DIR=L\"${HP_BUILD_DIR_WIN}\"" "HP_SOURCE_DIR=L\"${HP_SOURCE_DIR_WIN}\"")
  add_test(NAME ${target} COMMAND ${target} ${T_ARGS})
  set(fixtures wine)
  if(T_INSTALLED)
    list(APPEND fixtures installed)
  endif()
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED "${fixtures}" TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  if(T_LOCKS)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()

# The simulated front panel behind COM1 (tools/fpanel_sim.py). Tests that
# talk to it require the fixture and hold the "serial" lock.
if(HP_TESTS)
  add_test(NAME fpanel_start COMMAND "${CMAKE_SOURCE_DIR}/tools/fpanel.sh" "${CMAKE_BINARY_DIR}" start)
  set_tests_properties(fpanel_start PROPERTIES FIXTURES_SETUP fpanel TIMEOUT 60)
  add_test(NAME fpanel_stop COMMAND "${CMAKE_SOURCE_DIR}/tools/fpanel.sh" "${CMAKE_BINARY_DIR}" stop)
  set_tests_properties(fpanel_stop PROPERTIES FIXTURES_CLEANUP fpanel TIMEOUT 60)
endif()
