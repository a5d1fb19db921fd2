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

# Where the installed program looks for its data, relative to its own folder.
file(RELATIVE_PATH krv_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
set(KRV_DATA_FROM_BIN "${krv_data_from_bin}/${KRV_DATA_NAME}")

function(krv_install_rules)
  set(data ${CMAKE_INSTALL_DATADIR}/${KRV_DATA_NAME})
  # Documentation under the program's own name rather than the CMake project's.
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KRV_DATA_NAME})
  install(TARGETS korvan_installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${KRV_STANDIN_DIR}/game/ DESTINATION ${data}/game)
  install(FILES ${CMAKE_BINARY_DIR}/tr/METINLER.TXT DESTINATION ${data}/tr)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${KRV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${KRV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${KRV_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size ${KRV_ICON_SIZES})
    install(FILES ${KRV_ICON_DIR}/${size}x${size}/korvan-re.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/data/korvan-re.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/FIDELITY.md DESTINATION ${doc})
  foreach(licence LICENSE LICENSE.md COPYING)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${licence})
      install(FILES ${CMAKE_SOURCE_DIR}/${licence} DESTINATION ${doc})
    endif()
  endforeach()
endfunction()
