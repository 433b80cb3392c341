/*
 * Launches the screen-capture command as a child process and reports how it ended, without
 * blocking the caller. start asks capture_command() for the argument list, passing the output
 * path, the VEXTRAL_SCREENSHOT_CMD environment value, program_installed and the session (a default
 * CaptureSession when no callback was given). It spawns the command with standard output piped and
 * standard error merged into it. It then hands a heap Run to g_subprocess_communicate_utf8_async.
 * on_tool_ended takes that Run back, logs the tool's output line by line, turns the exit status
 * into a CaptureEnd and calls the callback last.
 */
#include "utils/capture/tool_backend.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "utils/capture/capture_command.h"
#include "utils/process_environment.h"

namespace vextral {

namespace {

// Everything the completion handler needs; it is allocated in start and owned by on_tool_ended, so
// it lives exactly as long as one run.
struct Run {
  std::filesystem::path file;
  std::function<void(CaptureEnd)> done;
};

void on_tool_ended(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the Run on every path out, including when done throws.
  std::unique_ptr<Run> run(static_cast<Run*>(data));
  auto* process = G_SUBPROCESS(source);
  gchar* out = nullptr;
  GError* error = nullptr;
  CaptureEnd end;
  if (!g_subprocess_communicate_utf8_finish(process, result, &out, nullptr, &error)) {
    // Output that is not UTF-8 or a broken pipe; the exit status is still what counts.
    spdlog::warn("screenshot tool output: {}", error->message);
    g_clear_error(&error);
    // The status getters below need a process known to have ended, so the child is waited for here
    // when communication failed.
    g_subprocess_wait(process, nullptr, nullptr);
  }
  if (out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) spdlog::info("screenshot tool: {}", line);
    g_free(out);
  }
  // Only a normal exit with code 0 counts as finished. Exit code 2 gives detail "exit code 2", and
  // SIGKILL gives "killed by signal 9".
  if (g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0) {
    end.kind = CaptureEnd::Kind::finished;
    end.file = run->file;
  } else {
    end.kind = CaptureEnd::Kind::failed;
    end.detail = g_subprocess_get_if_signaled(process)
                     ? "killed by signal " + std::to_string(g_subprocess_get_term_sig(process))
                     : "exit code " + std::to_string(g_subprocess_get_exit_status(process));
  }
  // Drops the reference that spawnv returned in start, after the last use of the process.
  g_object_unref(process);
  run->done(std::move(end));
}

}  // namespace

// Errors from building the command or from spawning are returned here, and done is then never
// called; otherwise done is called once, later, from on_tool_ended.
Status ToolBackend::start(const std::filesystem::path& file, std::function<void(CaptureEnd)> done) {
  auto command = capture_command(file.string(), std::getenv("VEXTRAL_SCREENSHOT_CMD"),
                                 program_installed, session_ ? session_() : CaptureSession{});
  if (!command) return make_error(command.error());
  // argv borrows pointers into *command, which stays alive through the spawn; the trailing null
  // ends the list for GLib.
  std::vector<const gchar*> argv;
  for (const auto& a : *command) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
  EnvironmentBlock env;
  g_subprocess_launcher_set_environ(launcher, env.data());
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!process) {
    std::string text = error->message;
    g_error_free(error);
    return make_error(text);
  }
  spdlog::info("screenshot tool {} started", (*command)[0]);
  // The process reference from spawnv is passed on and released in on_tool_ended.
  g_subprocess_communicate_utf8_async(process, nullptr, nullptr, on_tool_ended,
                                      new Run{file, std::move(done)});
  return ok_status();
}

}  // namespace vextral
