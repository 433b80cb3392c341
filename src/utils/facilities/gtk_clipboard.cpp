#include "utils/facilities/gtk_clipboard.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <spdlog/spdlog.h>

#include <deque>
#include <memory>
#include <utility>

#include "utils/process_environment.h"

namespace vextral {

namespace {

enum class Route { gtk, wl_copy, unavailable };

bool wayland_display() {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
  return false;
#endif
}

bool window_has_focus() {
  GList* windows = gtk_window_list_toplevels();
  bool focused = false;
  for (GList* w = windows; w && !focused; w = w->next) {
    focused = gtk_window_is_active(GTK_WINDOW(w->data));
  }
  g_list_free(windows);
  return focused;
}

bool wl_copy_installed() {
  gchar* path = g_find_program_in_path("wl-copy");
  g_free(path);
  return path != nullptr;
}

Route choose_route() {
  if (!wayland_display()) return Route::gtk;
  if (wl_copy_installed()) return Route::wl_copy;
  return window_has_focus() ? Route::gtk : Route::unavailable;
}

// Written once per route and process, so the log tells how copies are made without growing.
void log_route(Route route) {
  static bool logged[3] = {};
  auto index = static_cast<int>(route);
  if (logged[index]) return;
  logged[index] = true;
  switch (route) {
    case Route::gtk:
      spdlog::info("clipboard: copies are owned by GTK ({})",
                   wayland_display() ? "Wayland, window focused, wl-copy not installed" : "X11");
      break;
    case Route::wl_copy:
      spdlog::info("clipboard: Wayland session, copies go through wl-copy (wl-clipboard)");
      break;
    case Route::unavailable:
      spdlog::warn(
          "clipboard: Wayland session without wl-copy and no window focused: copies fail; "
          "install wl-clipboard");
      break;
  }
}

void copy_with_gtk(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  gtk_clipboard_store(clipboard);
}

// One wl-copy run. Its error output goes to an unlinked-on-finish temporary file, never a pipe:
// wl-copy forks a child that serves the text and keeps inherited descriptors open, so a pipe
// would not reach its end until the next copy.
struct WlCopy {
  std::function<void(Status)> done;
  GSubprocess* process = nullptr;
  GBytes* input = nullptr;
  std::string error_file;
  guint timer = 0;
  bool timed_out = false;

  ~WlCopy() {
    if (timer) g_source_remove(timer);
    if (!error_file.empty()) g_unlink(error_file.c_str());
    if (input) g_bytes_unref(input);
    if (process) g_object_unref(process);
  }

  std::string error_output() const {
    gchar* contents = nullptr;
    gsize length = 0;
    std::string text;
    if (g_file_get_contents(error_file.c_str(), &contents, &length, nullptr)) {
      text.assign(contents, std::min<gsize>(length, 400));
      g_free(contents);
    }
    while (!text.empty() && g_ascii_isspace(text.back())) text.pop_back();
    return text;
  }
};

void finish_wl_copy(std::unique_ptr<WlCopy> run) {
  GSubprocess* p = run->process;
  Status status = ok_status();
  if (run->timed_out) {
    status = make_error("Copy to the clipboard failed: wl-copy did not finish within " +
                        std::to_string(kWlCopyTimeOutSeconds) + " s");
  } else if (!g_subprocess_get_if_exited(p) || g_subprocess_get_exit_status(p) != 0) {
    std::string how = g_subprocess_get_if_exited(p)
                          ? "exit code " + std::to_string(g_subprocess_get_exit_status(p))
                          : "killed by signal " + std::to_string(g_subprocess_get_term_sig(p));
    std::string output = run->error_output();
    status = make_error("Copy to the clipboard failed: wl-copy " + how +
                        (output.empty() ? "" : ": " + output));
  }
  if (!status) spdlog::warn("{}", status.error());
  auto done = std::move(run->done);
  run.reset();
  done(std::move(status));
}

void on_wl_copy_exited(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<WlCopy> run(static_cast<WlCopy*>(data));
  finish_wl_copy(std::move(run));
}

void on_wl_copy_written(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<WlCopy*>(data);
  GError* error = nullptr;
  // A write error (wl-copy gone early) shows in its exit status; the pipe is closed either way.
  g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error);
  g_clear_error(&error);
  g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, nullptr);
  g_subprocess_wait_async(run->process, nullptr, on_wl_copy_exited, run);
}

void copy_with_wl_copy(const std::string& text, std::function<void(Status)> done) {
  auto run = std::make_unique<WlCopy>();
  run->done = std::move(done);
  gchar* error_path = nullptr;
  GError* error = nullptr;
  int error_fd = g_file_open_tmp("vextral-wl-copy-XXXXXX", &error_path, &error);
  if (error_fd < 0) {
    std::string why = error->message;
    g_error_free(error);
    return run->done(make_error("Copy to the clipboard failed: " + why));
  }
  run->error_file = error_path;
  g_free(error_path);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  g_subprocess_launcher_take_stderr_fd(launcher, error_fd);
  EnvironmentBlock env;
  g_subprocess_launcher_set_environ(launcher, env.data());
  // The type is given so that wl-copy never guesses it from the text (a result that looks like
  // HTML or a path would otherwise be offered as such).
  run->process = g_subprocess_launcher_spawn(launcher, &error, "wl-copy", "--type",
                                             "text/plain;charset=utf-8", nullptr);
  g_object_unref(launcher);
  if (!run->process) {
    std::string why = error->message;
    g_error_free(error);
    return run->done(make_error("Copy to the clipboard failed: " + why));
  }
  run->timer = g_timeout_add_seconds(
      kWlCopyTimeOutSeconds,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<WlCopy*>(data);
        r->timer = 0;
        r->timed_out = true;
        g_subprocess_force_exit(r->process);
        return G_SOURCE_REMOVE;
      },
      run.get());
  // The run owns the bytes being written: the caller's text may be gone before the write ends.
  run->input = g_bytes_new(text.data(), text.size());
  gsize size = 0;
  gconstpointer bytes = g_bytes_get_data(run->input, &size);
  GOutputStream* in = g_subprocess_get_stdin_pipe(run->process);
  g_output_stream_write_all_async(in, bytes, size, G_PRIORITY_DEFAULT, nullptr, on_wl_copy_written,
                                  run.release());
}

// Copies run one after another, so that the last copy asked for is the one on the clipboard
// (two wl-copy runs at once could take the selection in either order). Main thread only.
struct CopyQueue {
  std::deque<std::pair<std::string, std::function<void(Status)>>> waiting;
  bool running = false;
};

CopyQueue& copy_queue() {
  static CopyQueue queue;
  return queue;
}

void copy_now(const std::string& text, std::function<void(Status)> done) {
  Route route = choose_route();
  log_route(route);
  switch (route) {
    case Route::gtk:
      copy_with_gtk(text);
      return done(ok_status());
    case Route::wl_copy:
      return copy_with_wl_copy(text, std::move(done));
    case Route::unavailable:
      return done(make_error(
          "Copy to the clipboard failed: on Wayland a copy without a focused window needs "
          "wl-copy (install wl-clipboard)"));
  }
}

void run_next_copy() {
  CopyQueue& queue = copy_queue();
  if (queue.running || queue.waiting.empty()) return;
  queue.running = true;
  auto [text, done] = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  copy_now(text, [done = std::move(done)](Status status) {
    copy_queue().running = false;
    done(std::move(status));
    run_next_copy();
  });
}

}  // namespace

void write_clipboard_text(const std::string& text, std::function<void(Status)> done) {
  copy_queue().waiting.emplace_back(text, std::move(done));
  run_next_copy();
}

}  // namespace vextral
