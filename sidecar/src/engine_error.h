// The one error kind of the engine: its message is printed on standard output and the engine
// exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace ocr {

class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ocr
