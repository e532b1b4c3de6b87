# The installed manual pages name the examples and the README where the
# install put them: under the prefix given at install time.
# Their footers carry the version.
#   cmake -DBUILD=<build tree> -DSTAGE=<scratch folder> -DVERSION=<version> -P man_paths_test.cmake
set(prefix /opt/vortapix-prefix-check)
file(REMOVE_RECURSE "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(page vortapix.1 vortapix-preview.1)
  file(READ "${STAGE}${prefix}/share/man/man1/${page}" text)
  string(FIND "${text}" "${prefix}/share/doc/vortapix/examples" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page} does not name ${prefix}/share/doc/vortapix/examples")
  endif()
  string(FIND "${text}" "\"VORTAPIX ${VERSION}\" \"User Commands\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page}'s footer does not carry the version ${VERSION}")
  endif()
  if(text MATCHES "@[A-Z_]+@|/usr/share/doc")
    message(FATAL_ERROR "${page} keeps a path of another prefix: ${CMAKE_MATCH_0}")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
