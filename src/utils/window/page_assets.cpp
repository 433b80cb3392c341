/*
 * Decides, without GTK, the media type of an embedded asset and whether a request path is a page
 * route. The type comes from a fixed table of file extensions; anything unlisted gets
 * "application/octet-stream".
 */
#include "utils/window/page_assets.h"

#include <array>
#include <utility>

namespace vextral {

// 'wasm-unsafe-eval' lets the pages compile their own WebAssembly (the QR and barcode reader)
// without allowing any other kind of eval.
const char* const kPageContentSecurityPolicy =
    "default-src blob: data: filesystem: app: 'unsafe-eval' 'unsafe-inline' 'self'; "
    "img-src 'self' data: https:; script-src 'unsafe-eval' 'wasm-unsafe-eval' 'self' blob:";

std::string asset_content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".bin", "application/octet-stream"},
      {".txt", "text/plain; charset=utf-8"},
      {".bcmap", "application/octet-stream"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // The dot must follow the last slash: "/v1.2/app" has no extension. The extension is lowercased,
  // so "/LOGO.PNG" gives image/png; "/a.tar.gz" checks ".gz" and gets octet-stream.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return std::string(type);
    }
  }
  return "application/octet-stream";
}

// Only the last segment counts: "/settings/general" and "/" are routes, "/app.js" and "/.well" are
// not.
bool is_route_path(std::string_view path) {
  auto slash = path.rfind('/');
  auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find('.') == std::string_view::npos;
}

}  // namespace vextral
