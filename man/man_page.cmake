# make_man_page(<page> <output> <docdir> <version>) writes the manual page
# <page> (vortapix.1, vortapix-preview.1) from man/<page>.in. Besides the
# version and the folder of the installed documents, it fills in the text on
# playing the tables from docs/effects.md, the indented block after the line
# "<!-- contract -->", so that the pages carry the guide's words rather than a
# copy of them. Used at configure time for the pages of the build tree and at
# install time for those that follow the prefix given then.
function(make_man_page page output docdir version)
  get_filename_component(source_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}" DIRECTORY)
  # The text is read whole, not as a list of lines: its lines hold ';'.
  file(READ "${source_dir}/docs/effects.md" guide)
  string(FIND "${guide}" "<!-- contract -->\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/effects.md has no line <!-- contract -->")
  endif()
  math(EXPR at "${at} + 18")
  string(SUBSTRING "${guide}" ${at} -1 text)
  string(FIND "${text}" "\n\n" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REPLACE "\n    " "\n" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  # roff: a backslash is written \e, a minus sign \-.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(VORTAPIX_PLAYING_THE_TABLES "${text}")
  set(VORTAPIX_DOCDIR "${docdir}")
  set(VORTAPIX_VERSION "${version}")
  configure_file("${source_dir}/man/${page}.in" "${output}" @ONLY)
endfunction()
