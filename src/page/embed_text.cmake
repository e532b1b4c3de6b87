# Turns text files into one C++ header of string constants, so that the
# player's page can be written from readable sources of its own:
#   cmake -DOUTPUT=header.h -DINPUTS="name=file;name=file" -P embed_text.cmake
# Each name becomes `constexpr std::string_view name`, holding the file as a
# raw string literal.
set(delimiter "vortapix_text")
set(text "// Made at build time from the player's sources: edit those, not this.\n")
string(APPEND text "#pragma once\n\n#include <string_view>\n")
foreach(input IN LISTS INPUTS)
  string(REPLACE "=" ";" pair "${input}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ "${file}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's end marker )${delimiter}\"")
  endif()
  string(APPEND text "\nconstexpr std::string_view ${name} = R\"${delimiter}(${content})${delimiter}\";\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
