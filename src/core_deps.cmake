# Extra libraries of the core: the embedded HTTP server of the upload service (libmicrohttpd), the
# HTTP library of the tests, tools and benchmarks (Debian builds cpp-httplib as a shared library;
# its pkg-config flags must match how it was built) and the language detector of the paragraph
# reconstruction, and the workbook writer of offline tables (libxlsxwriter).
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_library(CLD2_LIBRARY NAMES cld2 REQUIRED)
find_path(CLD2_INCLUDE_DIR NAMES cld2/public/compact_lang_det.h REQUIRED)
target_include_directories(vextral_core PUBLIC ${CLD2_INCLUDE_DIR})
target_link_libraries(vextral_core PUBLIC PkgConfig::MICROHTTPD PkgConfig::HTTPLIB
  PkgConfig::XLSXWRITER ${CLD2_LIBRARY})
