# Tray, global shortcuts, screen capture and the control socket (src/utils/{tray,app,capture}).
# Their files that need no display (names not starting with gtk_) form `vextral_desktop_parts`,
# which the unit tests link; the gtk_*.cpp files stay in the executable.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)
pkg_check_modules(PORTAL REQUIRED IMPORTED_TARGET libportal-gtk3)
# The compositor's globals (which capture tools work on Wayland), read on GDK's own connection.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)

file(GLOB VEXTRAL_DESKTOP_PARTS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/tray/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/capture/*.cpp)
list(FILTER VEXTRAL_DESKTOP_PARTS_SOURCES EXCLUDE REGEX "/gtk_[^/]*\\.cpp$")
add_library(vextral_desktop_parts STATIC ${VEXTRAL_DESKTOP_PARTS_SOURCES})
target_link_libraries(vextral_desktop_parts PUBLIC vextral_core PkgConfig::GIO)
# shell.cmake globs every file of these folders into the executable; the library now has them.
get_target_property(_vextral_exe_sources vextral-desktop SOURCES)
list(REMOVE_ITEM _vextral_exe_sources ${VEXTRAL_DESKTOP_PARTS_SOURCES})
set_property(TARGET vextral-desktop PROPERTY SOURCES ${_vextral_exe_sources})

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
target_sources(vextral-desktop PRIVATE ${_tray_c})

target_link_libraries(vextral-desktop PRIVATE vextral_desktop_parts PkgConfig::APPINDICATOR
  PkgConfig::KEYBINDER PkgConfig::PORTAL PkgConfig::WAYLAND_CLIENT)
