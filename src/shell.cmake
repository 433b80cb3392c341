# Desktop shell: GTK 3 windows with WebKitGTK 4.1 views, the page bridge, the shell facilities and
# the pages of ui/dist compiled into the executable as one compressed GResource bundle.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# Facilities without a display (store, http, updater, autostart, window state file): a library of
# their own so that tests/shell links them without GTK.
# (Files named gtk_*.cpp need a display and go into the executable.)
file(GLOB VEXTRAL_SHELL_FACILITY_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/shell/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/utils/window/*.cpp)
list(FILTER VEXTRAL_SHELL_FACILITY_SOURCES EXCLUDE REGEX "/gtk_[^/]*\\.cpp$")
add_library(vextral_shell_facilities STATIC ${VEXTRAL_SHELL_FACILITY_SOURCES})
target_link_libraries(vextral_shell_facilities PUBLIC vextral_core PkgConfig::CURL PkgConfig::SODIUM)

# The pages: the file list of ui/dist becomes a .gresource.xml at build time (rewritten only when
# the list changes), compiled into a compressed bundle that the executable carries via .incbin.
set(VEXTRAL_UI_DIST ${CMAKE_SOURCE_DIR}/ui/dist CACHE PATH "Built pages to embed")
set(_res_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(_res_xml ${_res_dir}/ui.gresource.xml)
set(_res_bundle ${_res_dir}/ui.gresource)
add_custom_target(vextral_ui_resource_list
  COMMAND ${CMAKE_COMMAND} -DDIST=${VEXTRAL_UI_DIST} -DOUT=${_res_xml} -DFALLBACK_DIR=${_res_dir}/fallback
          -P ${CMAKE_SOURCE_DIR}/cmake/GenerateUiResources.cmake
  BYPRODUCTS ${_res_xml}
  COMMENT "Listing the built pages")
add_custom_command(OUTPUT ${_res_bundle}
  COMMAND ${GLIB_COMPILE_RESOURCES} --target=${_res_bundle} --dependency-file=${_res_bundle}.d
          --sourcedir=${VEXTRAL_UI_DIST} --sourcedir=${_res_dir}/fallback ${_res_xml}
  DEPENDS ${_res_xml} vextral_ui_resource_list
  DEPFILE ${_res_bundle}.d
  COMMENT "Compiling the pages into a resource bundle")
set(_res_asm ${CMAKE_CURRENT_SOURCE_DIR}/utils/window/ui_resource_blob.S)
set_source_files_properties(${_res_asm} PROPERTIES
  OBJECT_DEPENDS ${_res_bundle}
  COMPILE_DEFINITIONS "VEXTRAL_UI_BUNDLE=\"${_res_bundle}\"")
enable_language(ASM)

# VEXTRAL_SHELL_PARTS=OFF builds the windows and facilities alone (no tray, shortcuts, capture).
option(VEXTRAL_SHELL_PARTS "Build the tray, global shortcuts and capture into the shell" ON)
set(_parts_globs "")
if(VEXTRAL_SHELL_PARTS)
  set(_parts_globs ${CMAKE_CURRENT_SOURCE_DIR}/utils/tray/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/utils/app/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/utils/capture/*.cpp)
endif()
file(GLOB_RECURSE VEXTRAL_SHELL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/main/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/window/gtk_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/shell/gtk_*.cpp
  ${_parts_globs})
# The window-free files of main/ belong to vextral_core.
list(FILTER VEXTRAL_SHELL_SOURCES EXCLUDE REGEX "/main/(startup|command_line|usage|headless[^/]*)\\.cpp$")
add_executable(vextral-desktop ${VEXTRAL_SHELL_SOURCES} ${_res_asm})
target_link_libraries(vextral-desktop PRIVATE vextral_shell_facilities vextral_core
  PkgConfig::GTK3 PkgConfig::WEBKIT)
if(NOT VEXTRAL_SHELL_PARTS)
  target_compile_definitions(vextral-desktop PRIVATE VEXTRAL_NO_SHELL_PARTS=1)
elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/shell_deps.cmake)
  # Libraries of later shell pieces (tray, shortcuts, capture portal).
  include(${CMAKE_CURRENT_SOURCE_DIR}/shell_deps.cmake)
endif()

# Desktop integration, documentation and the .deb.
include(${CMAKE_SOURCE_DIR}/packaging/install.cmake)
