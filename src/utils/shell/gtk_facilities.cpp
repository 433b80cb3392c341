/*
 * Builds the table of named commands that pages call and routes each call through dispatch. A
 * handler receives a Call with the caller's window label, the arguments and a Reply. The
 * constructor loads the settings store and forwards every store change to the pages and to the
 * host listeners. It then registers the store, event and window, desktop and app handlers. Memory
 * and window commands answer straight away. Commands that touch the disk or the network hand their
 * work to the app's worker pool through on_pool, or run it inline when there is no pool.
 */
#include "utils/shell/gtk_facilities.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include "build_config.h"
#include "cmds/args.h"
#include "utils/files/paths.h"
#include "utils/guarded.h"
#include "utils/shell/gtk_clipboard.h"
#include "utils/shell/gtk_dialogs.h"
#include "utils/shell/http_fetch.h"
#include "utils/shell/main_thread.h"
#include "utils/shell/os_info.h"
#include "utils/window/gtk_drag.h"
#include "utils/window/gtk_shell.h"
#include "utils/worker_pool.h"

namespace vextral {

using nlohmann::json;

namespace {

// The label a window call means: its `label` argument, else the calling window.
Result<std::string> target_label(const json& args, const std::string& caller,
                                 const std::string& cmd) {
  // An error from arg_optional_text is returned as is; only an absent label falls back to the
  // caller, so window|show with no label shows the calling page's own window.
  auto label = arg_optional_text(args, "label", cmd);
  if (!label) return make_error(label.error());
  return label->value_or(caller);
}

// Maps a Status onto a command answer: success becomes JSON null, the answer of commands that
// return nothing.
Result<json> from_status(const Status& status) {
  if (!status) return make_error(status.error());
  return json(nullptr);
}

bool allowed_open_url(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
         url.rfind("mailto:", 0) == 0;
}

}  // namespace

Facilities::Facilities(DesktopShell& shell, AppContext& app) : shell_(shell), app_(app) {
  store_ = std::make_unique<SettingsStore>(app_.data_dir / kSettingsFileName, settings_defaults());
  // A failed load only logs; the defaults stay and construction goes on.
  if (auto loaded = store_->load(); !loaded) {
    spdlog::warn("settings.json not loaded, defaults kept: {}", loaded.error());
  }
  // Each change goes out twice: as JSON to every page, and as dumped text to the host listeners,
  // where on_store_change parses it again. Invalid UTF-8 is replaced while dumping instead of
  // throwing.
  store_->on_change([this](const json& change) {
    shell_.emit_all("store://change", change);
    app_.listeners.emit("store://change",
                        change.dump(-1, ' ', false, json::error_handler_t::replace));
  });
  autostart_ = std::make_unique<Autostart>(user_config_dir(), executable_dir() / "vextral-desktop");
  updater_ = std::make_unique<Updater>(UpdaterConfig{config::kUpdateEndpoint, config::kUpdatePubkey,
                                                     config::kVersion, app_.data_dir / "tmp"});
  add_store();
  add_events_and_windows();
  add_desktop();
  add_app();
}

void Facilities::dispatch(const std::string& caller, const std::string& name, const json& args,
                          Reply reply) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    reply(make_error("command " + name + " not found"));
    return;
  }
  // The Call gets a copy of reply, so a handler that moves c.reply into a pool job leaves
  // dispatch's own reply usable for reporting a throw below.
  Call call{caller, name, args, reply};
  // A body that throws is answered as an error (a reply already sent stays the only one).
  auto done = guarded<Unit>(name, [&] {
    it->second(call);
    return Unit{};
  });
  if (!done && reply) reply(make_error(done.error()));
}

// The whole op runs inside guarded, so a throw on a worker becomes an error reply instead of
// escaping the pool. Without a pool, op runs right away on the calling thread and replies before
// on_pool returns.
void Facilities::on_pool(const std::string& name, Reply reply, std::function<Result<json>()> op) {
  auto run = [name, reply = std::move(reply), op = std::move(op)] {
    reply(guarded<json>(name, op));
  };
  if (!app_.pool) return run();
  app_.pool->post(std::move(run));
}

void Facilities::add_store() {
  // Memory operations answer at once on the main loop, so a page's writes are applied in the order
  // it sent them and a later save sees them all; save and load touch the disk and run on the pool.
  using KeyOp = std::function<json(SettingsStore&, const std::string&)>;
  // Wraps a store operation that needs a key; when arg_text fails, its error is the reply and the
  // operation is not run.
  auto key_op = [this](KeyOp op) {
    return [this, op](Call& c) {
      auto key = arg_text(c.args, "key", c.name);
      if (!key) return c.reply(make_error(key.error()));
      c.reply(op(*store_, *key));
    };
  };
  using PlainOp = std::function<json(SettingsStore&)>;
  // Wraps a store operation with no arguments; its result is always the reply.
  auto plain_op = [this](PlainOp op) { return [this, op](Call& c) { c.reply(op(*store_)); }; };

  handlers_["store|get"] = key_op([](SettingsStore& s, const std::string& k) { return s.get(k); });
  handlers_["store|has"] =
      key_op([](SettingsStore& s, const std::string& k) { return json(s.has(k)); });
  handlers_["store|delete"] =
      key_op([](SettingsStore& s, const std::string& k) { return json(s.remove(k)); });
  // value is checked only for presence, so any JSON, null included, can be stored; only a missing
  // field is refused.
  handlers_["store|set"] = [this](Call& c) {
    auto key = arg_text(c.args, "key", c.name);
    if (!key) return c.reply(make_error(key.error()));
    if (!c.args.contains("value")) {
      return c.reply(make_error("invalid args `value` for command `store|set`: missing field"));
    }
    store_->set(*key, c.args["value"]);
    c.reply(json(nullptr));
  };
  handlers_["store|clear"] = plain_op([](SettingsStore& s) {
    s.clear();
    return json(nullptr);
  });
  handlers_["store|reset"] = plain_op([](SettingsStore& s) {
    s.reset();
    return json(nullptr);
  });
  handlers_["store|keys"] = plain_op([](SettingsStore& s) { return json(s.keys()); });
  handlers_["store|values"] = plain_op([](SettingsStore& s) { return s.values(); });
  handlers_["store|entries"] = plain_op([](SettingsStore& s) { return s.entries(); });
  handlers_["store|length"] = plain_op([](SettingsStore& s) { return json(s.length()); });
  // The reply is moved into the pool job, so the answer comes later from a worker thread.
  handlers_["store|save"] = [this](Call& c) {
    on_pool(c.name, std::move(c.reply), [this] { return from_status(store_->save()); });
  };
  handlers_["store|load"] = [this](Call& c) {
    on_pool(c.name, std::move(c.reply), [this] { return from_status(store_->load()); });
  };
}

void Facilities::add_events_and_windows() {
  handlers_["event|emit"] = [this](Call& c) {
    auto event = arg_text(c.args, "event", c.name);
    if (!event) return c.reply(make_error(event.error()));
    // A missing payload is emitted as null.
    shell_.emit_all(*event, c.args.value("payload", json(nullptr)));
    c.reply(json(nullptr));
  };
  handlers_["event|emit_to"] = [this](Call& c) {
    auto label = arg_text(c.args, "label", c.name);
    if (!label) return c.reply(make_error(label.error()));
    auto event = arg_text(c.args, "event", c.name);
    if (!event) return c.reply(make_error(event.error()));
    // The target is checked first, so an unknown label is answered with an error instead of
    // emitting to nothing.
    if (!shell_.window(*label)) return c.reply(make_error("window " + *label + " not found"));
    shell_.emit_to(*label, *event, c.args.value("payload", json(nullptr)));
    c.reply(json(nullptr));
  };
  // Replies with the caller's label without checking that such a window exists.
  handlers_["window|current"] = [](Call& c) { c.reply(json{{"label", c.caller}}); };
  handlers_["window|theme"] = [](Call& c) { c.reply(json(current_theme())); };

  // Window operations: the target window must exist; each runs at once on the main loop.
  auto window_op = [this](std::function<Result<json>(GtkWindow*, const std::string&, Call&)> op) {
    return [this, op](Call& c) {
      auto label = target_label(c.args, c.caller, c.name);
      if (!label) return c.reply(make_error(label.error()));
      GtkWindow* w = shell_.window(*label);
      if (!w) return c.reply(make_error("window " + *label + " not found"));
      // op's own Result is passed on, so argument errors raised inside op, such as a missing title
      // or value, reach the page unchanged.
      c.reply(op(w, *label, c));
    };
  };
  handlers_["window|show"] = window_op([](GtkWindow* w, const std::string&, Call&) -> Result<json> {
    gtk_widget_show(GTK_WIDGET(w));
    return json(nullptr);
  });
  handlers_["window|hide"] = window_op([this](GtkWindow*, const std::string& label, Call&) {
    return from_status(shell_.set_show(label, false));
  });
  handlers_["window|set_focus"] =
      window_op([](GtkWindow* w, const std::string&, Call&) -> Result<json> {
        // gtk_window_present also shows a hidden window before raising it.
        gtk_window_present(w);
        return json(nullptr);
      });
  handlers_["window|unminimize"] =
      window_op([](GtkWindow* w, const std::string&, Call&) -> Result<json> {
        gtk_window_deiconify(w);
        return json(nullptr);
      });
  handlers_["window|is_visible"] =
      window_op([](GtkWindow* w, const std::string&, Call&) -> Result<json> {
        return json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
      });
  handlers_["window|set_always_on_top"] =
      window_op([](GtkWindow* w, const std::string&, Call& c) -> Result<json> {
        auto value = arg_bool(c.args, "value", c.name);
        if (!value) return make_error(value.error());
        gtk_window_set_keep_above(w, *value);
        return json(nullptr);
      });
  handlers_["window|set_title"] =
      window_op([](GtkWindow* w, const std::string&, Call& c) -> Result<json> {
        auto title = arg_text(c.args, "title", c.name);
        if (!title) return make_error(title.error());
        gtk_window_set_title(w, title->c_str());
        return json(nullptr);
      });
  // Drag regions of the pages: the move begins while the press that started it is still held.
  handlers_["window|start_drag"] =
      window_op([this](GtkWindow* w, const std::string& label, Call&) -> Result<json> {
        auto started = begin_window_move(w, shell_.view(label));
        if (!started) return make_error(started.error());
        return json(*started);
      });
  handlers_["window|title_bar_action"] =
      window_op([this](GtkWindow* w, const std::string& label, Call&) -> Result<json> {
        auto action = title_bar_action(w, shell_.view(label));
        if (!action) return make_error(action.error());
        return json(*action);
      });
  handlers_["window|close"] =
      window_op([this](GtkWindow* w, const std::string& label, Call&) -> Result<json> {
        // When on_close_request returns false the window is destroyed here; when it returns true
        // the close is left to the shell.
        if (!shell_.on_close_request(label)) gtk_widget_destroy(GTK_WIDGET(w));
        return json(nullptr);
      });
}

void Facilities::add_desktop() {
  handlers_["dialog|open"] = [this](Call& c) {
    // shell_.window returns null for an unknown label, and the dialog helpers receive that pointer
    // as is.
    dialog_open(shell_.window(c.caller), c.args, c.reply);
  };
  handlers_["dialog|save"] = [this](Call& c) {
    dialog_save(shell_.window(c.caller), c.args, c.reply);
  };
  // kind points to a string literal, so the captured pointer stays valid after the loop ends.
  for (const char* kind : {"message", "ask", "confirm"}) {
    handlers_[std::string("dialog|") + kind] = [this, kind](Call& c) {
      dialog_message(shell_.window(c.caller), kind, c.args, c.reply);
    };
  }
  handlers_["clipboard|write_text"] = [](Call& c) {
    auto text = arg_text(c.args, "text", c.name);
    if (!text) return c.reply(make_error(text.error()));
    // The callback keeps its own copy of the reply, so it can answer after this handler has
    // returned.
    write_clipboard_text(*text, [reply = c.reply](Status copied) {
      reply(copied ? Result<json>(json(nullptr)) : Result<json>(make_error(copied.error())));
    });
  };
  handlers_["clipboard|read_text"] = [](Call& c) {
    // The GTK callback receives only a gpointer, so the reply moves to the heap. The callback
    // takes it back into a unique_ptr, which frees it after the single answer. When GTK delivers
    // no text, the answer is null.
    auto* reply = new Reply(std::move(c.reply));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<Reply> r(static_cast<Reply*>(data));
          (*r)(text ? json(text) : json(nullptr));
        },
        reply);
  };
  handlers_["http|fetch"] = [this](Call& c) {
    // args are captured by copy, because the Call lives in dispatch and is gone by the time the
    // job runs.
    on_pool(c.name, std::move(c.reply), [args = c.args] { return http_fetch(args); });
  };
  handlers_["log|write"] = [](Call& c) {
    auto level = arg_text(c.args, "level", c.name);
    if (!level) return c.reply(make_error(level.error()));
    auto message = arg_text(c.args, "message", c.name);
    if (!message) return c.reply(make_error(message.error()));
    // A page's "warn" is turned into spdlog's level name "warning" before the lookup.
    auto lvl = spdlog::level::from_str(*level == "warn" ? "warning" : *level);
    // Any name other than "trace" that still maps to trace is treated as unknown, like a name that
    // maps to off.
    if (*level != "trace" && lvl == spdlog::level::trace) lvl = spdlog::level::off;
    // critical is refused as well, so pages log from trace up to error; for example, level
    // "critical" is answered with "unknown log level critical".
    if (lvl == spdlog::level::off || lvl == spdlog::level::critical) {
      return c.reply(make_error("unknown log level " + *level));
    }
    spdlog::log(lvl, "[page {}] {}", c.caller, *message);
    c.reply(json(nullptr));
  };
  handlers_["shell|open"] = [](Call& c) {
    auto url = arg_text(c.args, "url", c.name);
    if (!url) return c.reply(make_error(url.error()));
    // Only web and mail links reach the desktop launcher; a file: URL or a custom scheme is
    // refused before launching.
    if (!allowed_open_url(*url)) return c.reply(make_error("url not allowed: " + *url));
    GError* error = nullptr;
    // On failure GLib fills error; its message is copied before the GError is freed.
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
      std::string text = error->message;
      g_error_free(error);
      return c.reply(make_error(text));
    }
    c.reply(json(nullptr));
  };
  handlers_["os|info"] = [](Call& c) { c.reply(os_info()); };
  handlers_["shortcut|unregister"] = [this](Call& c) {
    auto s = arg_text(c.args, "shortcut", c.name);
    if (!s) return c.reply(make_error(s.error()));
    // Without a shortcut manager, unregister is an error, while is_registered below simply answers
    // false.
    if (!shell_.shortcuts()) return c.reply(make_error(kNoShortcutsText));
    c.reply(from_status(shell_.shortcuts()->unregister(*s)));
  };
  handlers_["shortcut|is_registered"] = [this](Call& c) {
    auto s = arg_text(c.args, "shortcut", c.name);
    if (!s) return c.reply(make_error(s.error()));
    c.reply(json(shell_.shortcuts() && shell_.shortcuts()->is_registered(*s)));
  };
}

void Facilities::add_app() {
  handlers_["app|version"] = [](Call& c) { c.reply(json(config::kVersion)); };
  handlers_["app|config"] = [](Call& c) {
    // Everything the pages need from the build configuration; never the signing secret.
    json cfg = json::object();
    cfg["apiBase"] = config::kApiBase;
    cfg["apiBaseHttp"] = config::kApiBaseHttp;
    cfg["tableHost"] = config::kTableHost;
    cfg["tableSecretId"] = config::kTableSecretId;
    cfg["formulaAppId"] = config::kFormulaAppId;
    cfg["helpUrl"] = config::kHelpUrl;
    cfg["feedbackUrl"] = config::kFeedbackUrl;
    cfg["apiDocUrl"] = config::kApiDocUrl;
    cfg["formulaDocUrl"] = config::kFormulaDocUrl;
    cfg["productName"] = config::kProductName;
    cfg["version"] = config::kVersion;
    c.reply(std::move(cfg));
  };
  handlers_["app|exit"] = [this](Call& c) {
    int code = 0;
    // A missing or non-integer code exits with 0; for example, {"code": 2.5} exits with 0.
    if (c.args.contains("code") && c.args["code"].is_number_integer())
      code = c.args["code"].get<int>();
    shell_.quit(code);
    c.reply(json(nullptr));
  };
  handlers_["app|relaunch"] = [this](Call& c) {
    shell_.quit(0, true);
    c.reply(json(nullptr));
  };
  handlers_["autostart|enable"] = [this](Call& c) {
    // The autostart and updater commands all run through on_pool, so they reply from a worker
    // thread and a throw becomes an error reply.
    on_pool(c.name, std::move(c.reply), [this] { return from_status(autostart_->enable()); });
  };
  handlers_["autostart|disable"] = [this](Call& c) {
    on_pool(c.name, std::move(c.reply), [this] { return from_status(autostart_->disable()); });
  };
  handlers_["autostart|is_enabled"] = [this](Call& c) {
    on_pool(c.name, std::move(c.reply),
            [this]() -> Result<json> { return json(autostart_->is_enabled()); });
  };
  handlers_["updater|check"] = [this](Call& c) {
    // check's own Result is the reply, with no from_status mapping, so its data reaches the page.
    on_pool(c.name, std::move(c.reply), [this] { return updater_->check(); });
  };
  handlers_["updater|install"] = [this](Call& c) {
    on_pool(c.name, std::move(c.reply), [this] { return from_status(updater_->install()); });
  };
}

}  // namespace vextral
