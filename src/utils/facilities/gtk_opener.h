// Links that leave the application: a page's `shell|open` call and a link clicked in a view.
#pragma once

#include <string>

#include "utils/result.h"

namespace vextral {

// Opens a web or mail address with the desktop's default handler. Any other address is refused
// with "url not allowed: URL" and never launched (a file: or custom scheme could start a program).
Status open_with_desktop(const std::string& url);

}  // namespace vextral
