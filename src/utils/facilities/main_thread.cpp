#include "utils/facilities/main_thread.h"

#include <glib.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <thread>

namespace vextral {

namespace {
std::thread::id g_main_id;

gboolean run_posted(gpointer data) {
  // An exception must not unwind through the C main loop, which would end the process.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& e) {
    spdlog::error("main-loop task failed: {}", e.what());
  } catch (...) {
    spdlog::error("main-loop task failed");
  }
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}
}  // namespace

void mark_main_thread() {
  g_main_id = std::this_thread::get_id();
}

bool on_main_thread() {
  return std::this_thread::get_id() == g_main_id;
}

void post_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)),
                  drop_posted);
}

}  // namespace vextral
