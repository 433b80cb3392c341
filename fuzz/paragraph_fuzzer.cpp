// Engine documents of any shape through Paragraph::from, the reconstruction and format_json.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/paragraph/paragraph.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto paragraph = vextral::Paragraph::from(text); paragraph.ok()) {
    auto out = std::move(*paragraph).parse();
    (void)out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  if (auto plain = vextral::format_json(text); plain.ok())
    (void)plain->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return 0;
}
