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

# hp_asset_rc(<var> <script> [CONFIGURE | COPY] [DEPENDS <file>...] [INCLUDES <dir>...])
# A resource script that takes generated assets. CONFIGURE (@VAR@ replaced) or
# COPY puts it into this build folder first; otherwise it is used where it
# lies. It is compiled again when the assets or the DEPENDS files change, with
# the INCLUDES as include folders (default: this folder's include/). Its path
# is set in <var>.
function(hp_asset_rc var script)
  cmake_parse_arguments(R "CONFIGURE;COPY" "" "DEPENDS;INCLUDES" ${ARGN})
  if(R_CONFIGURE OR R_COPY)
    get_filename_component(name "${script}" NAME)
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    if(R_COPY)
      configure_file("${script}" "${rc}" COPYONLY)
    else()
      configure_file("${script}" "${rc}" @ONLY)
    endif()
  else()
    get_filename_component(rc "${script}" ABSOLUTE)
  endif()
  if(NOT R_INCLUDES)
    set(R_INCLUDES "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  set(deps "${HP_ASSETS}/assets.stamp" ${R_DEPENDS})
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${deps}" INCLUDE_DIRECTORIES "${R_INCLUDES}")
  set(${var} "${rc}" PARENT_SCOPE)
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
