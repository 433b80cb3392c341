# Where an installed tree puts the pieces (relative to the prefix), after Debian's conventions:
# the launcher `vextral-desktop` in bin/, the host it starts and the engine in the package's own
# lib/ folder (private programs; a generic name like `ocr` has no place in everyone's PATH), the
# network models with the package's data. Launcher, host and engine find each other from their own
# location, through the relative paths set here; the build tree keeps everything in bin/.
set(VEXTRAL_PKGLIBDIR "lib/vextral-desktop" CACHE STRING "Folder of the engine, relative to the prefix")
set(VEXTRAL_PKGDATADIR "${CMAKE_INSTALL_DATADIR}/vextral-desktop" CACHE STRING
    "Folder of the engine's model files, relative to the prefix")
set(VEXTRAL_PKGDOCDIR "${CMAKE_INSTALL_DATADIR}/doc/vextral-desktop")
file(RELATIVE_PATH VEXTRAL_ENGINE_FROM_BINDIR "/${CMAKE_INSTALL_BINDIR}" "/${VEXTRAL_PKGLIBDIR}")
file(RELATIVE_PATH VEXTRAL_BINDIR_FROM_PKGLIB "/${VEXTRAL_PKGLIBDIR}" "/${CMAKE_INSTALL_BINDIR}")
file(RELATIVE_PATH VEXTRAL_MODELS_FROM_ENGINE "/${VEXTRAL_PKGLIBDIR}" "/${VEXTRAL_PKGDATADIR}/ppocr")
