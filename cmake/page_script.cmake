# The script every page of the program's own scheme gets at document start,
# kept as a JavaScript file (the web tests run it too) and built into the
# desktop backend as text.
include(${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
embed_file(kestrune_shell_gtk ${PROJECT_SOURCE_DIR}/src/shell/gtk/page_script.js page_script_js "the page script")
