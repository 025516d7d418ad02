# The application icon in the sizes a window manager asks for, built into the
# desktop backend from packaging/icons, so every window carries it without an
# installed icon theme.
foreach(size IN ITEMS 32 64 128)
  set(icon_png ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/apps/kestrune.png)
  set(icon_cpp ${CMAKE_BINARY_DIR}/generated/window_icon_${size}_png.cpp)
  add_custom_command(
    OUTPUT ${icon_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${icon_png} -DOUTPUT=${icon_cpp} -DSYMBOL=window_icon_${size}_png
            -P ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
    DEPENDS ${icon_png} ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
    COMMENT "Embedding the ${size} px window icon"
    VERBATIM)
  target_sources(kestrune_shell_gtk PRIVATE ${icon_cpp})
endforeach()
