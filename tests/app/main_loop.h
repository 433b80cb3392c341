// Runs the default main context (where GIO servers under test accept) while a client runs on a
// thread of its own; returns what the client returned.
#pragma once

#include <glib.h>

#include <atomic>
#include <thread>

#include "utils/result.h"

namespace vextral::testing {

template <typename F>
auto with_main_loop(F client) {
  std::atomic<bool> done{false};
  decltype(client()) result = make_error("not run");
  std::thread t([&] {
    result = client();
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  t.join();
  return result;
}

}  // namespace vextral::testing
