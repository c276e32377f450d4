# Our own art, sounds and fixtures, generated into the build folder.
file(GLOB HP_ASSET_SCRIPTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/*.py")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT "${HP_ASSETS}/assets.stamp"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/make_assets.py" "${HP_ASSETS}"
  DEPENDS ${HP_ASSET_SCRIPTS}
  COMMENT "Drawing the product's assets"
  VERBATIM)
add_custom_target(assets ALL DEPENDS "${HP_ASSETS}/assets.stamp")
