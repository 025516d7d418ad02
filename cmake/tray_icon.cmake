# The tray icon is built into the program: the PNG in icons/ becomes a byte
# array at build time, so a clean checkout needs no generated file.
set(tray_icon_png ${PROJECT_SOURCE_DIR}/icons/tray-icon.png)
set(tray_icon_cpp ${CMAKE_BINARY_DIR}/generated/tray_icon_png.cpp)
add_custom_command(
  OUTPUT ${tray_icon_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${tray_icon_png} -DOUTPUT=${tray_icon_cpp} -DSYMBOL=tray_icon_png
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
  DEPENDS ${tray_icon_png} ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
  COMMENT "Embedding the tray icon"
  VERBATIM)
target_sources(kestrune_core PRIVATE ${tray_icon_cpp})
