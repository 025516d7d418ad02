# embed_file(<target> <input> <symbol> <what>): the bytes of <input> built into
# <target> as `kestrune::embedded::<symbol>` and `<symbol>_size`
# (embed_bytes.cmake), generated at build time, so a clean checkout needs no
# generated file.
set(KESTRUNE_EMBED_BYTES ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake)
function(embed_file target input symbol what)
  set(output ${CMAKE_BINARY_DIR}/generated/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${KESTRUNE_EMBED_BYTES}
    DEPENDS ${input} ${KESTRUNE_EMBED_BYTES}
    COMMENT "Embedding ${what}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
