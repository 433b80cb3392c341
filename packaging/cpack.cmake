# The .deb for Debian 12: `make package` (a release build, then CPack in build/release).
set(CPACK_PACKAGE_NAME "vextral-desktop")
set(CPACK_PACKAGE_VERSION "${VEXTRAL_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vextral")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recognise text in screenshots, pictures and PDF files")
# Lines of at most 80 characters: CPack writes them into the control file as they stand.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vextral Desktop turns pictures into editable text. A global shortcut starts a"
  "region screenshot; the recognised text appears in a compact quick window and on"
  "the clipboard. The main window recognises up to fifty images or all pages of a"
  "PDF at once and exports plain text or Word documents; tables become"
  "spreadsheets, formulas LaTeX, and QR codes and barcodes are decoded."
  ""
  "Recognition runs offline with the included engine (built on Tesseract, with"
  "neural networks for Chinese) or through cloud recognition services. Other"
  "programs can post a picture to a local HTTP service, and vextral-desktop --ocr"
  "recognises pictures from the command line.")
set(CPACK_PACKAGE_CONTACT "Vextral Desktop maintainers <desktop@vextral.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Run-time pieces that are not shared libraries of the executables.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr, tesseract-ocr-eng")
# wl-clipboard: on Wayland the copies go through wl-copy (a window without focus may not set the
# clipboard). grim and slurp: the region capture of wlroots compositors when no portal answers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal-gtk | xdg-desktop-portal-kde, wl-clipboard, tesseract-ocr-chi-sim, tesseract-ocr-chi-tra, tesseract-ocr-jpn")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "grim, slurp")
include(CPack)
