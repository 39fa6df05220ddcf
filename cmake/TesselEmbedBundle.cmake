# tessel_embed_bundle(TARGET <lib> DIR <folder> [<folder>...] ACCESSOR <name>)
#
# Creates the static library <lib> holding every file under the folders as a
# Brotli-compressed blob (pulled in with the assembler's .incbin, so no giant
# generated arrays) and the accessor `const tessel::host::Bundle& <name>()` in
# namespace tessel::host. Needs the `tessel_bundle_packer` and `tessel_bundle`
# targets (host/bundle/CMakeLists.txt). The folders are globbed with
# CONFIGURE_DEPENDS, so adding, removing or changing a file re-packs.

function(tessel_embed_bundle)
  cmake_parse_arguments(EMBED "" "TARGET;ACCESSOR" "DIR" ${ARGN})
  if(NOT EMBED_TARGET OR NOT EMBED_ACCESSOR OR NOT EMBED_DIR)
    message(FATAL_ERROR "tessel_embed_bundle needs TARGET, DIR and ACCESSOR")
  endif()
  if(NOT EMBED_ACCESSOR MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "tessel_embed_bundle: ACCESSOR must be a plain C++ name, got '${EMBED_ACCESSOR}'")
  endif()

  set(inputs)
  foreach(dir IN LISTS EMBED_DIR)
    if(NOT IS_DIRECTORY "${dir}")
      message(FATAL_ERROR "tessel_embed_bundle(${EMBED_TARGET}): folder '${dir}' does not exist")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dir}/*")
    list(APPEND inputs ${files})
  endforeach()

  string(MAKE_C_IDENTIFIER "tessel_bundle_blob_${EMBED_TARGET}" symbol)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${EMBED_TARGET}")
  set(blob "${out}/bundle.br")
  set(asm "${out}/bundle_blob.s")
  set(source "${out}/${EMBED_ACCESSOR}.cpp")
  file(MAKE_DIRECTORY "${out}")
  # Rewritten only when the file list changes: a removed file leaves no newer
  # input behind, so this list is what makes the blob forget it.
  list(JOIN inputs "\n" input_list)
  file(CONFIGURE OUTPUT "${out}/inputs.txt" CONTENT "${input_list}\n" @ONLY)

  # A cross build packs with a packer built for the build machine
  # (TESSEL_BUNDLE_PACKER), writing assembly for the target's object format.
  if(CMAKE_CROSSCOMPILING)
    if(NOT TESSEL_BUNDLE_PACKER)
      message(FATAL_ERROR "A cross build needs TESSEL_BUNDLE_PACKER: a tessel_bundle_packer built for this machine")
    endif()
    set(packer "${TESSEL_BUNDLE_PACKER}")
    set(packer_target)
  else()
    set(packer tessel_bundle_packer)
    set(packer_target tessel_bundle_packer)
  endif()
  set(format)
  if(WIN32)
    set(format --coff)
  endif()
  add_custom_command(
    OUTPUT "${blob}" "${asm}" "${source}"
    COMMAND ${packer} ${format} "${EMBED_ACCESSOR}" "${symbol}" "${blob}" "${asm}" "${source}"
            ${EMBED_DIR}
    DEPENDS ${packer_target} ${TESSEL_BUNDLE_PACKER} ${inputs} "${out}/inputs.txt"
    COMMENT "Packing UI bundle ${EMBED_TARGET}"
    VERBATIM)

  add_library(${EMBED_TARGET} STATIC "${source}" "${asm}")
  # .incbin is invisible to dependency scanning; the object follows the blob.
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${blob}")
  if(CMAKE_ASM_COMPILER_ID MATCHES "Clang")
    # Sanitizer and warning flags of the tree reach the assembler too.
    set_source_files_properties("${asm}" PROPERTIES COMPILE_OPTIONS "-Qunused-arguments")
  endif()
  target_link_libraries(${EMBED_TARGET} PUBLIC tessel_bundle)
endfunction()
