# The one manifest of the pages' assets: which file goes into which of the
# three pages (the HTML player, the live preview's page and the studio), in
# the order each page holds them. Style sheets go into the head, markup at
# the start of the body, scripts at its end. page_composer.cpp puts the pages
# together from it, in the native programs and in the browser build alike.
#
# "built" marks an asset that is no file here: the browser build makes it
# (the tool's module, the bundled editor) and hands it to the composer.
set(VORTAPIX_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORTAPIX_PAGE_ASSETS
  # file                pages
  "player.css           player live studio"
  "studio.css           live studio"
  "studio_body.html     live studio"
  "player_body.html     player live studio"
  "player.js            player live studio"
  "vortapix_studio.js   studio built"
  "studio_editor.js     studio built"
  "run_view.js          live studio"
  "server_runner.js     live"
  "wasm_runner.js       studio"
  "sketches.js          studio"
  "pictures_in.js       studio"
  "studio.js            live studio"
  "dos_link.js          studio")

# The files of the manifest that are sources here, with their folder, in
# <variable>.
function(vortapix_page_sources variable)
  set(sources "")
  foreach(asset IN LISTS VORTAPIX_PAGE_ASSETS)
    string(REGEX MATCHALL "[^ ]+" words "${asset}")
    list(GET words 0 file)
    if(NOT "built" IN_LIST words)
      list(APPEND sources "${VORTAPIX_PAGE_DIR}/${file}")
    endif()
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# The manifest compiled in (page_assets.h, kPageAssets: each asset's name,
# its pages and its text):
#   vortapix_embed_page_assets(<header>)
# adds the command that writes <header>, run again whenever an asset changes.
function(vortapix_embed_page_assets header)
  vortapix_page_sources(sources)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${header} "-DASSETS=${VORTAPIX_PAGE_ASSETS}"
      -DPAGE_DIR=${VORTAPIX_PAGE_DIR} -P ${VORTAPIX_PAGE_DIR}/embed_text.cmake
    DEPENDS ${sources} ${VORTAPIX_PAGE_DIR}/embed_text.cmake
      ${VORTAPIX_PAGE_DIR}/page_assets.cmake
    COMMENT "Embedding the pages' assets"
    VERBATIM)
endfunction()
