#include "utils/facilities/gtk_opener.h"

#include <gio/gio.h>

#include "utils/facilities/url_schemes.h"

namespace vextral {

Status open_with_desktop(const std::string& url) {
  if (!is_openable_url(url)) return make_error("url not allowed: " + url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return make_error(text);
  }
  return ok_status();
}

}  // namespace vextral
