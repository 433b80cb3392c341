#include "main/desktop_main.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "cmds/command_handler.h"
#include "main/startup.h"
#include "utils/app/control_client.h"
#include "utils/app/gtk_account_startup.h"
#include "utils/app/gtk_desktop_integration.h"
#include "utils/app/gtk_start_update_check.h"
#include "utils/engine/early_recognition.h"
#include "utils/engine/engine_runner.h"
#include "utils/facilities/main_thread.h"
#include "utils/files/paths.h"
#include "utils/files/program_paths.h"
#include "utils/log/log.h"
#include "utils/process_environment.h"
#include "utils/server/server.h"
#include "utils/server/settings_listener.h"
#include "utils/window/gtk_shell.h"
#include "utils/window/rendering.h"
#include "utils/worker_pool.h"

namespace vextral {

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// The setup sequence: windows built hidden. Which of them the user sees first waits for the
// screen-capture permission (DesktopIntegration::show_start_window). A page loads only when it is
// first needed (the first one also starts the web process): started hidden (autostart) none loads
// until a capture starts or a window is shown; started visible, main's loads with its window and
// quick's beside it, so that the first capture finds it ready, while settings' waits until the
// window is first shown.
Status setup(DesktopShell& shell, const CommandLine& flags) {
  std::string loading;
  for (const char* label : {"main", "settings", "quick"}) {
    bool load_page = !flags.hidden && std::strcmp(label, "settings") != 0;
    if (auto built = shell.build_window(label, false, load_page); !built) return built;
    if (load_page) loading += std::string(loading.empty() ? "" : ", ") + label;
  }
  spdlog::info("pages at start: {}", loading.empty() ? "none" : loading);
  start_settings_listener(shell.app());
  init_upload_service(shell.app());
  return ok_status();
}

}  // namespace

int run_desktop(int argc, char** argv, const CommandLine& flags) {
  // Before any thread starts: GDK reads these in gtk_init and WebKit's UI side when the web
  // context is made, which takes them back (DesktopShell::web_context).
  set_host_only_environment(
      host_only_settings(software_rendering(g_getenv("LIBGL_ALWAYS_SOFTWARE"))));
  mark_main_thread();
  auto lock = acquire_single_instance();
  if (!lock) return fail(lock.error());
  if (*lock == InstanceLock::held_elsewhere) {
    // Another copy won the race since the launcher looked.
    auto sent = forward_second_start(flags.capture, flags.show);
    return sent ? 0 : fail(sent.error());
  }
  if (auto logged = init_log(app_log_dir()); !logged) return fail(logged.error());

  AppContext app;
  app.data_dir = app_data_dir();
  std::string settings_text = read_raw_settings(app);
  if (auto states = init_states(app, settings_text); !states) return fail(states.error());

  if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display");
  g_set_prgname("vextral-desktop");
  g_set_application_name("Vextral Desktop");

  unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  WorkerPool pool(threads);
  app.pool = &pool;
  // Engine runs wait on a child process for seconds; they get threads of their own so that file
  // and window commands never queue behind them.
  WorkerPool engine_pool(std::max(2u, std::thread::hardware_concurrency()));
  app.engine_pool = &engine_pool;
  // A screenshot's recognition starts when the tool ends; the quick page's call joins it.
  EarlyRecognition early_recognition([](const std::string& lang, const std::string& dataurl) {
    log_mark("early-engine-start");
    auto document = run_local_ocr(lang, dataurl);
    log_mark("early-engine-end");
    return document;
  });
  app.early_recognition = &early_recognition;
  int code;
  bool relaunch;
  {
    // Page calls go to the commands first, then to the facilities the shell adds.
    PageCalls calls;
    calls.add(command_table(app));
    DesktopShell shell(app, calls, ShellOptions{flags.automation});
    app.shell = &shell;
    if (auto ready = setup(shell, flags); !ready) return fail(ready.error());
    DesktopIntegration integration(shell, settings_text);
    // Started visible, main's page runs the account start-up; started hidden, no page is there.
    if (flags.hidden) start_account_in_host(shell);
    start_update_check(shell);
    if (!flags.hidden) integration.show_start_window();
    // The quick page, when it waits, loads while the tool runs; the picture waits for it.
    if (flags.capture) integration.capture();
    spdlog::info("started{}", flags.hidden ? " hidden" : "");
    gtk_main();
    code = shell.exit_code();
    relaunch = shell.relaunch_requested();
    app.shell = nullptr;
  }
  spdlog::info("exit {}", code);
  spdlog::shutdown();
  if (relaunch) {
    // The lock file is close-on-exec, so the new image can take the lock again. It sets the
    // host's own settings itself, and would take ours, still there when no page ever loaded, for
    // the user's.
    EnvironmentBlock env;
    execve(launcher_program_from(executable_dir()).c_str(), argv, env.data());
    return fail("relaunch failed");
  }
  // Leave without waiting for worker tasks (an HTTP request may run for a minute); the web
  // processes end with their connection to this one.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace vextral
