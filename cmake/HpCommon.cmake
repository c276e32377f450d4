# Helpers shared by every program and library of the tree.

# Installed layout: the panel's folder and one folder per tool below it.
set(HP_INSTALL_ROOT "HaldenPanel2")

# hp_version_info(<target> DESCRIPTION <text> INTERNAL <name> [VERSION a.b.c.d])
# Gives the binary a VERSIONINFO resource.
function(hp_version_info target)
  cmake_parse_arguments(V "" "DESCRIPTION;INTERNAL;VERSION" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION "${HP_PRODUCT_VERSION}")
  endif()
  string(REPLACE "." "," V_VERSION_COMMAS "${V_VERSION}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(V_EXT ".dll")
    set(V_FILETYPE "VFT_DLL")
  else()
    set(V_EXT ".exe")
    set(V_FILETYPE "VFT_APP")
  endif()
  get_target_property(outname ${target} OUTPUT_NAME)
  if(NOT outname)
    set(outname ${target})
  endif()
  set(V_ORIGINAL "${outname}${V_EXT}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# hp_gui_program(<target>): a windowed program with a wide entry point.
function(hp_gui_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(${target} PRIVATE -municode)
endfunction()

# hp_install(<target> [<folder below the panel's folder>])
function(hp_install target)
  set(dest "${HP_INSTALL_ROOT}")
  if(ARGC GREATER 1)
    set(dest "${HP_INSTALL_ROOT}/${ARGV1}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION "${dest}" LIBRARY DESTINATION "${dest}")
endfunction()

# The installed layout exists even before every program lands in it.
foreach(folder "" KCHHWM KCHOC "Corvex Light" CxOcPanel Vestrel OCDeck Kvcxhncfg Reg Skin Sound)
  install(DIRECTORY DESTINATION "${HP_INSTALL_ROOT}/${folder}")
endforeach()
