#include "utils/facilities/gtk_opener.h"

#include <gio/gio.h>

#include "utils/facilities/url_schemes.h"
#include "utils/process_environment.h"

namespace vextral {

Status open_with_desktop(const std::string& url) {
  if (!is_openable_url(url)) return make_error("url not allowed: " + url);
  // The browser must not run with the settings meant for the host alone.
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const auto& name : host_only_variables())
    g_app_launch_context_unsetenv(context, name.c_str());
  GError* error = nullptr;
  bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::string text = error->message;
    g_error_free(error);
    return make_error(text);
  }
  return ok_status();
}

}  // namespace vextral
