# Desktop shell: GTK 3 windows with WebKitGTK views. Until the shell lands the executable is the
# headless host.
add_executable(vextral-desktop ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp)
target_compile_definitions(vextral-desktop PRIVATE VEXTRAL_HEADLESS=1)
target_link_libraries(vextral-desktop PRIVATE vextral_core)
