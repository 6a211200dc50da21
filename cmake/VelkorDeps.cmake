# Third-party libraries, all from Debian packages (see deps/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile vorbisenc)
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theoradec theoraenc)
find_path(LZO2_INCLUDE_DIR lzo/lzo1x.h REQUIRED)
find_library(LZO2_LIBRARY lzo2 REQUIRED)
add_library(velkor_lzo2 INTERFACE)
target_include_directories(velkor_lzo2 INTERFACE ${LZO2_INCLUDE_DIR})
target_link_libraries(velkor_lzo2 INTERFACE ${LZO2_LIBRARY})

add_library(velkor_thirdparty INTERFACE)
target_link_libraries(velkor_thirdparty INTERFACE
  PkgConfig::SDL2 PkgConfig::OPENAL PkgConfig::OGG PkgConfig::VORBIS PkgConfig::THEORA
  OpenGL::GL ZLIB::ZLIB PNG::PNG JPEG::JPEG Freetype::Freetype velkor_lzo2 Threads::Threads ${CMAKE_DL_LIBS})
