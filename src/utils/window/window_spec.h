// The five windows of the host: label, route, title, size and behaviour. No GTK here.
#pragma once

#include <string>
#include <string_view>

namespace vextral {

struct WindowSpec {
  const char* label;
  const char* path;  // route of the page application (login adds its query)
  const char* title;
  int width;
  int height;
  int min_width;   // 0: no minimum
  int min_height;  // 0: no minimum
  bool resizable;
  bool page_gets_drops;  // files dragged onto the view reach the page as drag-and-drop events
  bool permanent;        // built at start-up, hidden on close, never destroyed
  bool all_buttons;      // close, minimise and maximise; otherwise close only
};

// The spec of a label, or null for an unknown label.
const WindowSpec* find_window_spec(std::string_view label);

// "/login?section=S&service=V" with both values escaped as URL query values.
std::string login_path(std::string_view section, std::string_view service);

// Percent-encodes everything but unreserved characters (RFC 3986).
std::string url_query_escape(std::string_view text);

}  // namespace vextral
