# cmake -DOUTPUT=file.cpp -DNAMESPACE=ns -DFILES="name=path;name=path" -P embed-files.cmake
# Writes a C++ source that holds each file's bytes as a constant array
# `const unsigned char name[]` with `const size_t nameSize`, in NAMESPACE.
set(body "// Made by cmake/embed-files.cmake; do not edit.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n")
foreach(entry IN LISTS FILES)
  string(REGEX MATCH "^([A-Za-z0-9_]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 32 bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
  string(APPEND body "extern const unsigned char ${name}[];\nextern const size_t ${name}Size;\n"
         "const unsigned char ${name}[] = {\n${hex}\n};\nconst size_t ${name}Size = ${size};\n")
endforeach()
string(APPEND body "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
