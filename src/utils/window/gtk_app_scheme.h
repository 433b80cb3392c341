// Serves the embedded pages to the web views from app://localhost/.
#pragma once

#include <webkit2/webkit2.h>

namespace vextral {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// Registers the embedded resource bundle and the "app" scheme on the context. Call once, before
// any view of the context loads.
void register_app_scheme(WebKitWebContext* context);

}  // namespace vextral
