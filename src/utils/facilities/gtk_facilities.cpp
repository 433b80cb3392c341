/*
 * Builds the router table for the calls that act on windows through the desktop shell: window
 * operations, events to one window, dialogs, clipboard, opening URLs and shortcut queries. Entries
 * marked Runs::now return their result directly. Entries made with later() receive a Reply and
 * answer when the dialog, clipboard copy or clipboard read finishes. Window operations go through
 * on_window, which resolves the target label (the "label" argument, else the caller) to a
 * GtkWindow and fails if the shell has no such window. No entry runs on the pool, so table()
 * passes empty pools.
 */
#include "utils/facilities/gtk_facilities.h"

#include <gtk/gtk.h>

#include <array>
#include <memory>

#include "utils/bridge/call_table.h"
#include "utils/facilities/gtk_clipboard.h"
#include "utils/facilities/gtk_dialogs.h"
#include "utils/facilities/gtk_opener.h"
#include "utils/window/gtk_drag.h"
#include "utils/window/gtk_shell.h"

namespace vextral {
namespace {

using nlohmann::json;
using Facility = CallEntry<WindowFacilities>;

// Every entry holds three argument rules; default rules mean nothing is checked.
constexpr std::array<ArgRule, 3> kNoArgs{};
// A window call acts on the window of its `label` argument, else on the calling window.
constexpr std::array<ArgRule, 3> kWindowArgs{optional_text_arg("label")};

// A call from "main" without a label acts on "main"; with label "quick" it acts on "quick".
std::string target_label(const CallArgs& a) {
  return a.optional_text("label").value_or(a.caller());
}

// Runs `op` on the call's target window, which must exist.
template <typename Op>
Result<json> on_window(WindowFacilities& f, const CallArgs& a, Op op) {
  const std::string label = target_label(a);
  GtkWindow* w = f.shell().window(label);
  // An unknown label fails, e.g. "window quick not found", before op runs.
  if (!w) return make_error("window " + label + " not found");
  return op(w, label);
}

Result<json> event_emit_to(WindowFacilities& f, const CallArgs& a) {
  // Here the label is required, and the window must exist before the event goes out. Unlike
  // event|emit, only that one window receives it; a missing payload becomes null.
  const std::string& label = a.text("label");
  if (!f.shell().window(label)) return make_error("window " + label + " not found");
  f.shell().emit_to(label, a.text("event"), a.json().value("payload", json(nullptr)));
  return json(nullptr);
}

Result<json> window_current(WindowFacilities&, const CallArgs& a) {
  return json{{"label", a.caller()}};
}

Result<json> app_account_window(WindowFacilities& f, const CallArgs&) {
  return json(f.shell().account_window());
}

Result<json> window_theme(WindowFacilities& f, const CallArgs&) {
  return json(f.shell().theme());
}

Result<json> window_show(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [](GtkWindow* w, const std::string&) -> Result<json> {
    // Showing calls GTK directly, whereas hiding goes through the shell's set_show, whose Status
    // becomes the answer.
    gtk_widget_show(GTK_WIDGET(w));
    return json(nullptr);
  });
}

Result<json> window_hide(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [&](GtkWindow*, const std::string& label) {
    return to_json(f.shell().set_show(label, false));
  });
}

Result<json> window_set_focus(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [](GtkWindow* w, const std::string&) -> Result<json> {
    // gtk_window_present raises the window and asks for focus, also showing it if hidden.
    gtk_window_present(w);
    return json(nullptr);
  });
}

Result<json> window_unminimize(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [](GtkWindow* w, const std::string&) -> Result<json> {
    gtk_window_deiconify(w);
    return json(nullptr);
  });
}

Result<json> window_is_visible(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [](GtkWindow* w, const std::string&) -> Result<json> {
    return json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
  });
}

Result<json> window_set_always_on_top(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [&](GtkWindow* w, const std::string&) -> Result<json> {
    // The window is kept above others when "value" is set; otherwise that is switched off.
    gtk_window_set_keep_above(w, a.flag("value"));
    return json(nullptr);
  });
}

Result<json> window_set_title(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [&](GtkWindow* w, const std::string&) -> Result<json> {
    gtk_window_set_title(w, a.text("title").c_str());
    return json(nullptr);
  });
}

// Drag regions of the pages: the move begins while the press that started it is still held.
Result<json> window_start_drag(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [&](GtkWindow* w, const std::string& label) {
    // A failure to start the move comes back as the call's error through to_json.
    return to_json(begin_window_move(w, f.shell().view(label)));
  });
}

Result<json> window_title_bar_action(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [&](GtkWindow* w, const std::string& label) {
    return to_json(title_bar_action(w, f.shell().view(label)));
  });
}

Result<json> window_close(WindowFacilities& f, const CallArgs& a) {
  return on_window(f, a, [&](GtkWindow* w, const std::string& label) -> Result<json> {
    // The shell decides first; the window is destroyed here only when on_close_request returns
    // false.
    if (!f.shell().on_close_request(label)) gtk_widget_destroy(GTK_WIDGET(w));
    return json(nullptr);
  });
}

void dialog_open_call(WindowFacilities& f, const CallArgs& a, Reply reply) {
  // Dialogs are always parented to the calling window, never to a "label" argument.
  dialog_open(f.shell().window(a.caller()), a.json(), std::move(reply));
}

void dialog_save_call(WindowFacilities& f, const CallArgs& a, Reply reply) {
  dialog_save(f.shell().window(a.caller()), a.json(), std::move(reply));
}

void dialog_message_call(WindowFacilities& f, const CallArgs& a, Reply reply) {
  // "dialog|message", "dialog|ask" or "dialog|confirm"
  static const std::string kinds[] = {"message", "ask", "confirm"};
  // The kind is the part after "|": "dialog|confirm" gives "confirm", which selects the buttons
  // and the answer type.
  const std::string kind = a.name().substr(a.name().find('|') + 1);
  for (const auto& k : kinds)
    if (k == kind)
      return dialog_message(f.shell().window(a.caller()), k.c_str(), a.json(), std::move(reply));
}

void clipboard_write_text(WindowFacilities&, const CallArgs& a, Reply reply) {
  // The copy's Status turns into the answer once the clipboard code calls back on the main loop.
  write_clipboard_text(a.text("text"),
                       [reply = std::move(reply)](Status copied) { reply(to_json(copied)); });
}

void clipboard_read_text(WindowFacilities&, const CallArgs&, Reply reply) {
  // The reply moves to the heap for GTK's callback, which owns and frees it. An empty clipboard or
  // non-text content answers null.
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Reply> r(static_cast<Reply*>(data));
        (*r)(text ? json(text) : json(nullptr));
      },
      new Reply(std::move(reply)));
}

Result<json> shell_open(WindowFacilities&, const CallArgs& a) {
  // The error text from open_with_desktop becomes the call's error.
  if (auto opened = open_with_desktop(a.text("url")); !opened) return make_error(opened.error());
  return json(nullptr);
}

Result<json> shortcut_unregister(WindowFacilities& f, const CallArgs& a) {
  // The shell may have no shortcut service: unregistering then fails with kNoShortcutsText, and
  // is_registered simply answers false.
  if (!f.shell().shortcuts()) return make_error(kNoShortcutsText);
  return to_json(f.shell().shortcuts()->unregister(a.text("shortcut")));
}

Result<json> shortcut_is_registered(WindowFacilities& f, const CallArgs& a) {
  return json(f.shell().shortcuts() && f.shell().shortcuts()->is_registered(a.text("shortcut")));
}

// Builds a replies_later entry with no immediate handler; body receives the Reply to answer later.
Facility later(const char* name, std::array<ArgRule, 3> args,
               void (*body)(WindowFacilities&, const CallArgs&, Reply)) {
  return Facility{name, Runs::replies_later, args, nullptr, body};
}

// The size must equal the number of entries (24). The dialog entries check no arguments here
// because dialog_open, dialog_save and dialog_message read their own fields.
const std::array<Facility, 24> kFacilities = {{
    {"event|emit_to", Runs::now, {text_arg("label"), text_arg("event")}, event_emit_to},
    {"window|current", Runs::now, kNoArgs, window_current},
    {"window|theme", Runs::now, kNoArgs, window_theme},
    {"app|account_window", Runs::now, kNoArgs, app_account_window},
    {"window|show", Runs::now, kWindowArgs, window_show},
    {"window|hide", Runs::now, kWindowArgs, window_hide},
    {"window|set_focus", Runs::now, kWindowArgs, window_set_focus},
    {"window|unminimize", Runs::now, kWindowArgs, window_unminimize},
    {"window|is_visible", Runs::now, kWindowArgs, window_is_visible},
    {"window|set_always_on_top",
     Runs::now,
     {optional_text_arg("label"), flag_arg("value")},
     window_set_always_on_top},
    {"window|set_title",
     Runs::now,
     {optional_text_arg("label"), text_arg("title")},
     window_set_title},
    {"window|start_drag", Runs::now, kWindowArgs, window_start_drag},
    {"window|title_bar_action", Runs::now, kWindowArgs, window_title_bar_action},
    {"window|close", Runs::now, kWindowArgs, window_close},
    later("dialog|open", kNoArgs, dialog_open_call),
    later("dialog|save", kNoArgs, dialog_save_call),
    later("dialog|message", kNoArgs, dialog_message_call),
    later("dialog|ask", kNoArgs, dialog_message_call),
    later("dialog|confirm", kNoArgs, dialog_message_call),
    later("clipboard|write_text", {text_arg("text")}, clipboard_write_text),
    later("clipboard|read_text", kNoArgs, clipboard_read_text),
    {"shell|open", Runs::now, {text_arg("url")}, shell_open},
    {"shortcut|unregister", Runs::now, {text_arg("shortcut")}, shortcut_unregister},
    {"shortcut|is_registered", Runs::now, {text_arg("shortcut")}, shortcut_is_registered},
}};

}  // namespace

PageCalls::Table WindowFacilities::table() {
  // No pool is given, since every entry runs at once or replies later on the main loop.
  return router_table(kFacilities, *this, CallPools{});
}

}  // namespace vextral
