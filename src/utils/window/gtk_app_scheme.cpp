/*
 * Serves pages from a GResource bundle linked into the executable, through WebKit's app scheme.
 * register_app_scheme loads and registers the bundle once per process, then hooks on_app_request
 * to the context. Each request maps its path to a resource under /ui and falls back to /index.html
 * for route paths. It answers through finish with a status, a content type and fixed headers, or
 * with a 404 and an empty body.
 */
#include "utils/window/gtk_app_scheme.h"

#include <string>

#include "utils/window/page_assets.h"

extern "C" const char vextral_ui_bundle_start[];
extern "C" const char vextral_ui_bundle_end[];

namespace vextral {

namespace {

constexpr const char* kResourcePrefix = "/ui";

GBytes* lookup(const std::string& path) {
  // A request for /app.js looks up /ui/app.js.
  std::string key = kResourcePrefix + path;
  return g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void finish(WebKitURISchemeRequest* request, GBytes* body, int status, const std::string& type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The header too: WebAssembly streaming compiles only with Content-Type in the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kPageContentSecurityPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The caller still owns body and unrefs it after finish.
  g_object_unref(response);
  g_object_unref(stream);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  GBytes* body = lookup(path);
  // A route path with no resource of its own gets index.html, so the page's router can handle it.
  if (!body && is_route_path(path)) {
    path = "/index.html";
    body = lookup(path);
  }
  if (!body) {
    GBytes* empty = g_bytes_new_static("", 0);
    finish(request, empty, 404, "text/plain; charset=utf-8");
    g_bytes_unref(empty);
    return;
  }
  finish(request, body, 200, asset_content_type(path));
  g_bytes_unref(body);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  // The static initializer runs once per process, so a second call only registers the scheme on
  // another context. A bundle that fails to load is logged and never registered.
  static GResource* bundle = [] {
    GBytes* data =
        g_bytes_new_static(vextral_ui_bundle_start,
                           static_cast<gsize>(vextral_ui_bundle_end - vextral_ui_bundle_start));
    GError* error = nullptr;
    GResource* res = g_resource_new_from_data(data, &error);
    g_bytes_unref(data);
    if (!res) {
      g_critical("embedded pages unreadable: %s", error->message);
      g_error_free(error);
      return static_cast<GResource*>(nullptr);
    }
    g_resources_register(res);
    return res;
  }();
  (void)bundle;
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace vextral
