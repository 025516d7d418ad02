# The web build, packed into the program. The Vite build writes into the build
# tree, tools/embed_assets compresses it into a blob and a generated table.
find_program(NPX npx REQUIRED)

add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM)

set(ui_dir ${PROJECT_SOURCE_DIR}/ui)
set(ui_dist ${CMAKE_BINARY_DIR}/ui-dist)
set(ui_inputs)
foreach(sub pages kit ipc stores views desk styles lib public scripts)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ui_dir}/${sub}/*)
  list(APPEND ui_inputs ${found})
endforeach()
file(GLOB ui_top CONFIGURE_DEPENDS ${ui_dir}/*.html ${ui_dir}/*.ts ${ui_dir}/*.json)
list(APPEND ui_inputs ${ui_top})
list(FILTER ui_inputs EXCLUDE REGEX "\\.test\\.ts$")

# A second build tree of the same sources (the sanitizer pass of scripts/test)
# may take the pages another tree built rather than build them again.
set(KESTRUNE_UI_DIST "" CACHE PATH "The ui-dist of another build tree of these sources, embedded instead of building the pages")
if(KESTRUNE_UI_DIST)
  set(ui_dist ${KESTRUNE_UI_DIST})
  set(ui_stamp ${KESTRUNE_UI_DIST}.stamp)
else()
  set(ui_stamp ${CMAKE_BINARY_DIR}/ui-dist.stamp)
  add_custom_command(
    OUTPUT ${ui_stamp}
    COMMAND ${CMAKE_COMMAND} -E env KESTRUNE_UI_OUT=${ui_dist} npm run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${ui_stamp}
    WORKING_DIRECTORY ${ui_dir}
    DEPENDS ${ui_inputs}
    COMMENT "Building the web pages"
    VERBATIM)
endif()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/embedded_assets.cpp ${CMAKE_BINARY_DIR}/embedded_assets.bin
  COMMAND embed_assets ${ui_dist} ${CMAKE_BINARY_DIR}/embedded_assets.cpp ${CMAKE_BINARY_DIR}/embedded_assets.bin
  DEPENDS embed_assets ${ui_stamp}
  COMMENT "Embedding the web pages"
  VERBATIM)

add_library(kestrune_assets STATIC ${CMAKE_BINARY_DIR}/embedded_assets.cpp)
target_link_libraries(kestrune_assets PUBLIC kestrune_shell)
# The table's source may stay the same while the blob it includes changes.
set_source_files_properties(${CMAKE_BINARY_DIR}/embedded_assets.cpp PROPERTIES
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/embedded_assets.bin)
