# The application icon in the sizes a window manager asks for, built into the
# desktop backend from packaging/icons, so every window carries it without an
# installed icon theme.
include(${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
foreach(size IN ITEMS 32 64 128)
  embed_file(kestrune_shell_gtk ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/apps/kestrune.png
             window_icon_${size}_png "the ${size} px window icon")
endforeach()
