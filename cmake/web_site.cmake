# The static site in site/ of the web build: the page, its scripts and the module with the
# payload this build carries; nothing it loads comes from elsewhere.
set(FWX_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(FWX_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/machines/host/web/page)
file(GLOB FWX_PAGE_FILES CONFIGURE_DEPENDS ${FWX_PAGE_DIR}/*)
add_custom_command(OUTPUT ${FWX_SITE_DIR}/fwx.wasm ${FWX_SITE_DIR}/fwx.js
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FWX_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FWX_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${FWX_PAGE_FILES} ${FWX_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fwx> $<TARGET_FILE_DIR:fwx>/fwx.wasm
    ${FWX_SITE_DIR}
  DEPENDS fwx ${FWX_PAGE_FILES}
  COMMENT "Assembling the site in ${FWX_SITE_DIR}"
  VERBATIM)
add_custom_target(fwx_site ALL DEPENDS ${FWX_SITE_DIR}/fwx.wasm)
