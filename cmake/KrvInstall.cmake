# Desktop artwork and the install layout: the program, the stand-in copy as the free
# game data, the translation source, desktop entry, AppStream metainfo, icons, man page.
include(GNUInstallDirs)

set(KRV_APP_ID org.korvanre.KorvanRE)
set(KRV_DATA_NAME korvan-re)
set(KRV_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KRV_ICON_SVG ${CMAKE_SOURCE_DIR}/data/korvan-re.svg)
set(KRV_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

find_program(KRV_RSVG_CONVERT rsvg-convert REQUIRED)
# ImageMagick under its own name first: "convert" alone may be something else on PATH.
find_program(KRV_IMAGEMAGICK NAMES convert-im6.q16 convert-im6 convert REQUIRED)

set(krv_icon_pngs "")
foreach(size ${KRV_ICON_SIZES})
  set(png ${KRV_ICON_DIR}/${size}x${size}/korvan-re.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KRV_ICON_DIR}/${size}x${size}
    COMMAND ${KRV_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KRV_ICON_SVG}
    DEPENDS ${KRV_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND krv_icon_pngs ${png})
endforeach()

# The window icon: the 64 x 64 rendering as straight RGBA bytes compiled into the program.
set(krv_window_icon_rgba ${KRV_GENERATED_DIR}/window_icon.rgba)
set(krv_window_icon_cpp ${KRV_GENERATED_DIR}/window_icon.cpp)
add_custom_command(
  OUTPUT ${krv_window_icon_cpp}
  COMMAND ${KRV_IMAGEMAGICK} ${KRV_ICON_DIR}/64x64/korvan-re.png -depth 8 rgba:${krv_window_icon_rgba}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${krv_window_icon_rgba} -DOUTPUT=${krv_window_icon_cpp} -DSIZE=64
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_icon.cmake
  DEPENDS ${KRV_ICON_DIR}/64x64/korvan-re.png ${CMAKE_SOURCE_DIR}/cmake/embed_icon.cmake
  COMMENT "Embedding the window icon")
add_custom_target(krv_icons ALL DEPENDS ${krv_icon_pngs} ${krv_window_icon_cpp})
set(KRV_WINDOW_ICON_CPP ${krv_window_icon_cpp})

# The release date of this version: the first heading of NEWS.md must name the project's
# version, so the version is written once (project(VERSION)) and its date once.
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS.md krv_news_heading REGEX "^## " LIMIT_COUNT 1)
if(NOT krv_news_heading MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "NEWS.md: the first heading must read '## VERSION (YYYY-MM-DD)', not '${krv_news_heading}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md names version ${CMAKE_MATCH_1} first; the project version is ${PROJECT_VERSION}")
endif()
set(KRV_RELEASE_DATE ${CMAKE_MATCH_2})
set(KRV_HOMEPAGE "https://korvanre.org/" CACHE STRING "The project's web address, with a trailing slash")

# SDL3 goes with the program as a private library when it is not the distribution's
# (Debian 12 has none): the installed program finds it through a runtime path relative
# to its own folder, never through the builder's cache.
set(KRV_PRIVATE_LIBDIR lib/${KRV_DATA_NAME})
get_target_property(krv_sdl_location SDL3::SDL3-shared LOCATION)
string(FIND "${krv_sdl_location}" "/usr/" krv_sdl_at)
if(krv_sdl_at EQUAL 0)
  set(krv_sdl_private OFF)
else()
  set(krv_sdl_private ON)
endif()
option(KRV_PRIVATE_SDL3 "Install SDL3 beside the program as a private library" ${krv_sdl_private})
file(RELATIVE_PATH krv_lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KRV_PRIVATE_LIBDIR})
set(KRV_INSTALL_RPATH "$ORIGIN/${krv_lib_from_bin}")

# Where the installed program looks for its data, relative to its own folder.
file(RELATIVE_PATH krv_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
set(KRV_DATA_FROM_BIN "${krv_data_from_bin}/${KRV_DATA_NAME}")

set(KRV_INSTALLED_DATA ${CMAKE_INSTALL_FULL_DATADIR}/${KRV_DATA_NAME})
configure_file(${CMAKE_SOURCE_DIR}/data/${KRV_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/${KRV_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/korvan-re.6.in ${CMAKE_BINARY_DIR}/data/korvan-re.6 @ONLY)

function(krv_install_rules)
  set(data ${CMAKE_INSTALL_DATADIR}/${KRV_DATA_NAME})
  # Desktops look under share/ itself, also when the game's data goes to share/games.
  set(share ${CMAKE_INSTALL_DATAROOTDIR})
  # Documentation under the program's own name rather than the CMake project's.
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KRV_DATA_NAME})
  install(TARGETS korvan_installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(KRV_PRIVATE_SDL3)
    get_target_property(soname SDL3::SDL3-shared IMPORTED_SONAME_RELEASE)
    if(NOT soname)
      set(soname libSDL3.so.0)
    endif()
    set_target_properties(korvan_installed PROPERTIES INSTALL_RPATH "${KRV_INSTALL_RPATH}")
    install(FILES $<TARGET_FILE:SDL3::SDL3-shared> DESTINATION ${KRV_PRIVATE_LIBDIR} RENAME ${soname})
  endif()
  install(DIRECTORY ${KRV_STANDIN_DIR}/game/ DESTINATION ${data}/game)
  install(FILES ${CMAKE_BINARY_DIR}/tr/METINLER.TXT DESTINATION ${data}/tr)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${KRV_APP_ID}.desktop DESTINATION ${share}/applications)
  install(FILES ${CMAKE_BINARY_DIR}/data/${KRV_APP_ID}.metainfo.xml DESTINATION ${share}/metainfo)
  install(FILES ${KRV_ICON_SVG} DESTINATION ${share}/icons/hicolor/scalable/apps)
  foreach(size ${KRV_ICON_SIZES})
    install(FILES ${KRV_ICON_DIR}/${size}x${size}/korvan-re.png
            DESTINATION ${share}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/data/korvan-re.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/FIDELITY.md ${CMAKE_SOURCE_DIR}/NEWS.md
                ${CMAKE_SOURCE_DIR}/COPYING ${CMAKE_SOURCE_DIR}/data/copyright DESTINATION ${doc})
endfunction()
