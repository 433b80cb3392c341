// Hands work to the GTK main loop. Every window, dialog, clipboard and web-view operation must run
// there; worker threads use these helpers.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace vextral {

// Records the calling thread as the main thread. Call once from main() before any worker starts.
void mark_main_thread();
bool on_main_thread();

// Runs `fn` on the main loop later (or now, queued, when already on it). Never blocks.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and returns its result; from another thread it waits for it.
template <typename F>
auto run_on_main(F&& fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace vextral
