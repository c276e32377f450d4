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

# hp_wine_test(<target> [LOCKS <resource>...] [TIMEOUT <s>] [ARGS <arg>...] [INSTALLED]
#              [ISOLATED] [FPANEL] [COST <s>])
# One ctest entry per test program, run under Wine. LOCKS serialises
# programs that share the registry, the driver service or window names.
# INSTALLED programs need the system installed into the prefix first.
# ISOLATED programs run in a session of their own (a copy of the prefix with
# the system installed, its own wineserver and Xvfb display:
# tests/support/throwaway_prefix.sh): the driver service, the registry,
# named objects, windows and mouse input are theirs alone, so they need none
# of those locks and run side by side. Files in the build folder (their
# screenshots too) are still shared. FPANEL programs talk to the simulated
# front panel behind COM1: an isolated one gets a simulator of its own
# (its state folder in HP_FPANEL_STATE), another one the build's (fixture
# fpanel and the "serial" lock). COST is about the seconds the program takes:
# ctest starts the long ones first while it has no timings of its own yet
# (a fresh build folder). Every session's programs run in a Wine virtual
# desktop of the screen.
set(HP_SESSION_SH "${CMAKE_SOURCE_DIR}/tests/support/throwaway_prefix.sh")
function(hp_wine_test target)
  cmake_parse_arguments(T "INSTALLED;ISOLATED;FPANEL" "TIMEOUT;COST" "LOCKS;ARGS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  target_compile_definitions(${target} PRIVATE
    "HP_BUILD_DIR=L\"${HP_BUILD_DIR_WIN}\"" "HP_SOURCE_DIR=L\"${HP_SOURCE_DIR_WIN}\"")
  set(fixtures wine)
  set(locks ${T_LOCKS})
  if(T_ISOLATED)
    set(options)
    if(T_FPANEL)
      list(APPEND options --fpanel)
    endif()
    add_test(NAME ${target}
      COMMAND "${HP_SESSION_SH}" "${CMAKE_BINARY_DIR}" ${options} -- "$<TARGET_FILE:${target}>" ${T_ARGS})
    # The copy is taken of the installed system.
    list(APPEND fixtures installed)
  else()
    add_test(NAME ${target} COMMAND ${target} ${T_ARGS})
    if(T_INSTALLED)
      list(APPEND fixtures installed)
    endif()
    if(T_FPANEL)
      list(APPEND fixtures fpanel)
      list(APPEND locks serial)
    endif()
  endif()
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED "${fixtures}" TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  if(T_COST)
    set_tests_properties(${target} PROPERTIES COST ${T_COST})
  endif()
  if(locks)
    list(REMOVE_DUPLICATES locks)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK "${locks}")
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
