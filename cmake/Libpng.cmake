# libpng 1.6, unpacked by tools/setup.sh, built as a static library on mingw zlib.
set(HP_LIBPNG_SRC "${HP_THIRD_PARTY}/libpng")
if(NOT EXISTS "${HP_LIBPNG_SRC}/png.c")
  message(FATAL_ERROR "libpng source missing in ${HP_LIBPNG_SRC}: run tools/setup.sh ${CMAKE_BINARY_DIR}")
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# The shipped configuration header, with the zlib version check switched off:
# the mingw zlib is not the version libpng's header was generated against.
# libpng includes it with quotes, so it is patched where it lies.
file(READ "${HP_LIBPNG_SRC}/pnglibconf.h" conf)
string(REGEX REPLACE "#define PNG_ZLIB_VERNUM 0x[0-9a-f]+" "#define PNG_ZLIB_VERNUM 0" patched "${conf}")
if(NOT patched STREQUAL conf)
  file(WRITE "${HP_LIBPNG_SRC}/pnglibconf.h" "${patched}")
endif()

add_library(png_static STATIC
  ${HP_LIBPNG_SRC}/png.c ${HP_LIBPNG_SRC}/pngerror.c ${HP_LIBPNG_SRC}/pngget.c
  ${HP_LIBPNG_SRC}/pngmem.c ${HP_LIBPNG_SRC}/pngpread.c ${HP_LIBPNG_SRC}/pngread.c
  ${HP_LIBPNG_SRC}/pngrio.c ${HP_LIBPNG_SRC}/pngrtran.c ${HP_LIBPNG_SRC}/pngrutil.c
  ${HP_LIBPNG_SRC}/pngset.c ${HP_LIBPNG_SRC}/pngtrans.c ${HP_LIBPNG_SRC}/pngwio.c
  ${HP_LIBPNG_SRC}/pngwrite.c ${HP_LIBPNG_SRC}/pngwtran.c ${HP_LIBPNG_SRC}/pngwutil.c)
target_include_directories(png_static PUBLIC "${HP_LIBPNG_SRC}")
target_compile_definitions(png_static PRIVATE PNG_ARM_NEON_OPT=0 PNG_POWERPC_VSX_OPT=0)
target_compile_options(png_static PRIVATE -w)
target_link_libraries(png_static PUBLIC ZLIB::ZLIB)
