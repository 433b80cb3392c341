// Runs a body that should not throw, turning an exception that escapes it anyway into an error
// value: a task of the worker pool or a facility body that throws must answer its caller and
// leave the process running, like the command table does.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "utils/result.h"

namespace vextral {

template <typename T, typename Body>
Result<T> guarded(const std::string& what, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return make_error(what + " failed: " + e.what());
  } catch (...) {
    return make_error(what + " failed");
  }
}

}  // namespace vextral
