/*
 * Turns the callback-based GlobalShortcuts into blocking calls. await() starts a registration on
 * the main loop with a reply that fills a shared Answer and wakes the waiter, then waits up to
 * wait_ for it. unregister() and is_registered() simply run on the main loop and return its
 * result.
 */
#include "utils/app/main_loop_shortcuts.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "utils/facilities/main_thread.h"

namespace vextral {

namespace {

// The answer of one registration; the main loop may deliver it after the waiter gave up.
struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<Result<std::string>> result;
};

}  // namespace

MainLoopShortcuts::MainLoopShortcuts(std::unique_ptr<GlobalShortcuts> inner,
                                     std::chrono::milliseconds wait)
    : inner_(std::move(inner)), wait_(wait) {}

MainLoopShortcuts::~MainLoopShortcuts() = default;

Result<std::string> MainLoopShortcuts::await(std::function<void(ShortcutReply)> start) {
  // Shared with the reply, so a reply that comes after the wait has timed out still writes into a
  // live Answer.
  auto answer = std::make_shared<Answer>();
  ShortcutReply reply = [answer](Result<std::string> result) {
    std::lock_guard lock(answer->mutex);
    answer->result = std::move(result);
    answer->cv.notify_all();
  };
  if (on_main_thread()) {
    // The main loop cannot wait for itself: only an answer given at once is returned.
    start(std::move(reply));
  } else {
    post_to_main([start = std::move(start), reply = std::move(reply)] { start(reply); });
  }
  std::unique_lock lock(answer->mutex);
  // Off the main thread the wait ends at the answer or after wait_, 5000 ms by default. On it, the
  // result is read as start() left it.
  if (!on_main_thread())
    answer->cv.wait_for(lock, wait_, [&] { return answer->result.has_value(); });
  // Example: a portal that answers after 8 s leaves this empty at the 5 s mark.
  if (!answer->result) return make_error(kAwaitingDesktopText);
  return std::move(*answer->result);
}

Result<std::string> MainLoopShortcuts::set_capture_shortcut(const std::string& shortcut) {
  return await([this, shortcut](ShortcutReply reply) {
    inner_->set_capture_shortcut(shortcut, std::move(reply));
  });
}

Result<std::string> MainLoopShortcuts::set_toggle_window_visible_shortcut(
    const std::string& label, const std::string& shortcut) {
  return await([this, label, shortcut](ShortcutReply reply) {
    inner_->set_toggle_window_visible_shortcut(label, shortcut, std::move(reply));
  });
}

Status MainLoopShortcuts::unregister(const std::string& shortcut) {
  return run_on_main([&] { return inner_->unregister(shortcut); });
}

bool MainLoopShortcuts::is_registered(const std::string& shortcut) {
  return run_on_main([&] { return inner_->is_registered(shortcut); });
}

}  // namespace vextral
