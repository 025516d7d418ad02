# The tray icon is built into the program from the PNG in icons/.
include(${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
embed_file(kestrune_core ${PROJECT_SOURCE_DIR}/icons/tray-icon.png tray_icon_png "the tray icon")
