# SPDX-License-Identifier: GPL-3.0-or-later
# velmora_embed(target file symbol): compiles a file byte for byte into target as
#   extern const unsigned char symbol[]; extern const std::size_t symbol_size;
function(velmora_embed target file symbol)
    set(out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
                -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        COMMENT "Embedding ${file}")
    target_sources(${target} PRIVATE ${out})
endfunction()
