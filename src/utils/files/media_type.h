// Media type of content from its leading bytes (magic numbers).
#pragma once

#include <string_view>

namespace vextral {

// The standard type text ("image/png", "application/pdf", ...) or "application/octet-stream".
std::string_view sniff_media_type(std::string_view bytes);

}  // namespace vextral
