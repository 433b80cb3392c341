# What an installed tree holds beside the programs (the engine and its models are installed by
# sidecar/): desktop entry, AppStream metadata, icons, manual page and documentation, laid out
# after Debian's conventions; then the .deb through CPack (packaging/cpack.cmake).
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/vextral-desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/com.quorv.vextral.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${_pkg}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page is --help itself, rewritten by help2man, so the two always say the same.
# Debian wants it and the changelog compressed without a time stamp (gzip -n).
find_program(VEXTRAL_HELP2MAN help2man)
find_program(VEXTRAL_GZIP gzip REQUIRED)
set(_man ${CMAKE_BINARY_DIR}/packaging/vextral-desktop.1)
set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${VEXTRAL_GZIP} -9nc ${_pkg}/changelog > ${_changelog}
  DEPENDS ${_pkg}/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
set(_generated ${_changelog})
if(VEXTRAL_HELP2MAN)
  add_custom_command(OUTPUT ${_man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    # A sanitizer build reports nothing here; leak checks would only slow the run down.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${VEXTRAL_HELP2MAN} --no-info --section=1 --include=${_pkg}/manpage.h2m
            "--name=recognise text in screenshots, pictures and PDF files"
            --output=${_man} $<TARGET_FILE:vextral-desktop>
    COMMAND ${VEXTRAL_GZIP} -9nf ${_man}
    DEPENDS vextral-desktop ${_pkg}/manpage.h2m
    COMMENT "Writing the manual page from --help"
    VERBATIM)
  list(APPEND _generated ${_man}.gz)
  install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found: the installed tree gets no manual page (apt-get install help2man)")
endif()
add_custom_target(vextral_package_docs ALL DEPENDS ${_generated})

install(FILES ${_pkg}/copyright ${_changelog} ${CMAKE_SOURCE_DIR}/NOTICE
              ${CMAKE_SOURCE_DIR}/docs/upload-service.md
        DESTINATION ${VEXTRAL_PKGDOCDIR})
install(FILES ${_pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vextral-desktop)

include(${_pkg}/cpack.cmake)
