# Writes a C array of a small file's bytes, for assets of a few hundred bytes
# (large ones go through the bundle embedder's .incbin instead).
function(tessel_bytes_array OUT_VAR NAME FILE)
  file(READ "${FILE}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${OUT_VAR} "const unsigned char ${NAME}[] = {${bytes}};\n" PARENT_SCOPE)
endfunction()
