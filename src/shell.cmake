# Desktop shell: GTK 3 windows with WebKitGTK 4.1 views, the page bridge, the page facilities and
# the pages of ui/dist compiled into the executable as one compressed GResource bundle.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# Facilities without a display (store, http, updater, autostart, window state file, the hand-off
# to the main loop, which needs GLib only): a library of their own so that tests/facilities links them
# without GTK (the library rule of src/CMakeLists.txt).
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
file(GLOB VEXTRAL_FACILITY_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/facilities/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/utils/window/*.cpp)
list(FILTER VEXTRAL_FACILITY_SOURCES EXCLUDE REGEX "/gtk_[^/]*\\.cpp$")
add_library(vextral_facilities STATIC ${VEXTRAL_FACILITY_SOURCES})
target_link_libraries(vextral_facilities PUBLIC vextral_core PkgConfig::CURL PkgConfig::SODIUM
  PkgConfig::GLIB)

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
# glib-compile-resources names the .xml as the dependency file's target; the rule is rewritten to
# name the bundle, or the build would not see a page file whose content changed.
add_custom_command(OUTPUT ${_res_bundle}
  COMMAND ${GLIB_COMPILE_RESOURCES} --target=${_res_bundle} --dependency-file=${_res_bundle}.d
          --sourcedir=${VEXTRAL_UI_DIST} --sourcedir=${_res_dir}/fallback ${_res_xml}
  COMMAND sed -i "1s|^[^:]*:|${_res_bundle}:|" ${_res_bundle}.d
  DEPENDS ${_res_xml} vextral_ui_resource_list
  DEPFILE ${_res_bundle}.d
  COMMENT "Compiling the pages into a resource bundle"
  VERBATIM)
set(_res_asm ${CMAKE_CURRENT_SOURCE_DIR}/utils/window/ui_resource_blob.S)
set_source_files_properties(${_res_asm} PROPERTIES
  OBJECT_DEPENDS ${_res_bundle}
  COMPILE_DEFINITIONS "VEXTRAL_UI_BUNDLE=\"${_res_bundle}\"")
enable_language(ASM)

# Tray, global shortcuts, screen capture and the control socket (utils/{tray,app,capture}).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)
pkg_check_modules(PORTAL REQUIRED IMPORTED_TARGET libportal-gtk3)
# The compositor's globals (which capture tools work on Wayland), read on GDK's own connection.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)

# Their files that need no display form `vextral_desktop_integration`, which the unit tests link.
file(GLOB VEXTRAL_DESKTOP_INTEGRATION_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/tray/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/capture/*.cpp)
list(FILTER VEXTRAL_DESKTOP_INTEGRATION_SOURCES EXCLUDE REGEX "/gtk_[^/]*\\.cpp$")
add_library(vextral_desktop_integration STATIC ${VEXTRAL_DESKTOP_INTEGRATION_SOURCES})
target_link_libraries(vextral_desktop_integration PUBLIC vextral_facilities PkgConfig::GIO)

# The executable: the desktop files of main/ and every gtk_*.cpp of the display folders.
file(GLOB VEXTRAL_SHELL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/main/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/window/gtk_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/facilities/gtk_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/tray/gtk_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/app/gtk_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/capture/gtk_*.cpp)
# The window-free files of main/ belong to vextral_core.
list(FILTER VEXTRAL_SHELL_SOURCES EXCLUDE REGEX "/main/(startup|command_line|usage|headless[^/]*)\\.cpp$")
add_executable(vextral-desktop-host ${VEXTRAL_SHELL_SOURCES} ${_res_asm})
target_link_libraries(vextral-desktop-host PRIVATE vextral_desktop_integration vextral_facilities
  vextral_core PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::APPINDICATOR PkgConfig::KEYBINDER
  PkgConfig::PORTAL PkgConfig::WAYLAND_CLIENT)

# The tray icons, compiled in (registered with GResource at start).
set(_tray_dir ${CMAKE_SOURCE_DIR}/assets/images)
set(_tray_xml ${CMAKE_CURRENT_BINARY_DIR}/resources/tray.gresource.xml)
set(_tray_files tray_icon.png)
foreach(i RANGE 1 30)
  string(LENGTH "${i}" _len)
  if(_len EQUAL 1)
    set(i "0${i}")
  endif()
  list(APPEND _tray_files tray_busy_${i}.png)
endforeach()
set(_tray_entries "")
set(_tray_deps "")
foreach(f IN LISTS _tray_files)
  string(APPEND _tray_entries "    <file>${f}</file>\n")
  list(APPEND _tray_deps ${_tray_dir}/${f})
endforeach()
file(WRITE ${_tray_xml}.in "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/quorv/vextral/tray\">\n${_tray_entries}  </gresource>\n</gresources>\n")
configure_file(${_tray_xml}.in ${_tray_xml} COPYONLY)
set(_tray_c ${CMAKE_CURRENT_BINARY_DIR}/resources/tray_resources.c)
add_custom_command(OUTPUT ${_tray_c}
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --c-name vextral_tray
          --sourcedir=${_tray_dir} --target=${_tray_c} ${_tray_xml}
  DEPENDS ${_tray_xml} ${_tray_deps}
  COMMENT "Compiling the tray icons")
target_sources(vextral-desktop-host PRIVATE ${_tray_c})

# The launcher `vextral-desktop`: what users, the desktop entry and autostart start. It hands
# --capture and --show to a running copy without loading GTK and WebKitGTK (which take a few
# hundred milliseconds to load), and otherwise becomes the host (exec, same process). It links
# the C++ runtime and nothing else; building it builds the host too.
add_executable(vextral-desktop
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher/launcher_main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/main/command_line.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/app/control_client.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/files/os_error.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/files/paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/files/program_paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/files/single_instance.cpp)
target_include_directories(vextral-desktop PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(vextral-desktop PRIVATE ${VEXTRAL_INSTALL_PATH_DEFINITIONS})
target_link_options(vextral-desktop PRIVATE -Wl,--as-needed)
add_dependencies(vextral-desktop vextral-desktop-host)

# Desktop integration, documentation and the .deb.
include(${CMAKE_SOURCE_DIR}/packaging/install.cmake)
