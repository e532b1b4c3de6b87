# The page's assets, compiled in as string constants (player_assets.h): the
# one list of them, for the native build's page library and the browser
# build's studio module alike.
#   vortapix_embed_page_assets(<header>)
# adds the command that writes <header> from the files below, run again
# whenever one of them changes.
set(VORTAPIX_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORTAPIX_PAGE_ASSETS
  kPlayerStyle=player.css
  kPlayerBody=player_body.html
  kPlayerScript=player.js
  kStudioStyle=studio.css
  kStudioBody=studio_body.html
  kServerRunnerScript=server_runner.js
  kStudioScript=studio.js
  kRunViewScript=run_view.js)

function(vortapix_embed_page_assets header)
  set(inputs "")
  set(sources "")
  foreach(asset IN LISTS VORTAPIX_PAGE_ASSETS)
    string(REPLACE "=" ";" parts "${asset}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    list(APPEND inputs "${name}=${VORTAPIX_PAGE_DIR}/${file}")
    list(APPEND sources "${VORTAPIX_PAGE_DIR}/${file}")
  endforeach()
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${header} "-DINPUTS=${inputs}"
      -P ${VORTAPIX_PAGE_DIR}/embed_text.cmake
    DEPENDS ${sources} ${VORTAPIX_PAGE_DIR}/embed_text.cmake
    COMMENT "Embedding the player's page sources"
    VERBATIM)
endfunction()
