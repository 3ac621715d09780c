# Every outside library the player reaches, through src/platform/ only.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(PLAYER_PKGS REQUIRED IMPORTED_TARGET
  sdl2 pixman-1 freetype2 fontconfig libpng libjpeg libtiff-4
  ogg vorbis vorbisfile opus opusfile libmpg123 flac sndfile speexdsp fluidsynth
  libavformat libavcodec libavutil libswscale libswresample libavfilter zlib minizip)
# libcurl: its headers only; the player opens the library when a download starts.
pkg_check_modules(PLAYER_CURL REQUIRED libcurl)
add_library(player_deps INTERFACE)
target_link_libraries(player_deps INTERFACE PkgConfig::PLAYER_PKGS Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(player_deps INTERFACE ${PLAYER_CURL_INCLUDE_DIRS})
