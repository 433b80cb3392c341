#include "utils/window/gtk_bridge.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>

#include "utils/bridge/reply.h"
#include "utils/capture/screenshot.h"
#include "utils/facilities/main_thread.h"
#include "utils/log/log.h"
#include "utils/tray/choose_file.h"
#include "utils/window/gtk_shell.h"

namespace vextral {

namespace {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The WebKit side of one page call: the reply object and the view that asked.
//
// WebKit makes every script value it hands the host in one shared script context, and reads a
// reply's value in the shared context of the moment. After about ten seconds without bridge traffic
// it drops that context and later makes a new one, in a JavaScriptCore machine of its own. A reply
// built in the context the message came with is therefore sound only while the message's own
// dispatch lasts: an answer given later, from a worker or a callback, built there after such a
// pause would mix two machines (the page may get an empty object, and JavaScriptCore later crashes
// on its corrupted heap). A later answer first takes a fresh value from its page and is built in
// that value's context. Used and released on the main thread only.
class WebReply : public std::enable_shared_from_this<WebReply> {
 public:
  WebReply(WebKitScriptMessageReply* reply, WebKitWebView* view)
      : reply_(webkit_script_message_reply_ref(reply)),
        view_(view ? WEBKIT_WEB_VIEW(g_object_ref(view)) : nullptr) {}
  WebReply(const WebReply&) = delete;
  WebReply& operator=(const WebReply&) = delete;

  ~WebReply() {
    auto release = [reply = reply_, view = view_] {
      webkit_script_message_reply_unref(reply);
      if (view) g_object_unref(view);
    };
    if (on_main_thread()) {
      release();
    } else {
      post_to_main(release);
    }
  }

  // While the message's signal handler runs, answers may use the context it came with.
  void enter_dispatch(JSCContext* context) {
    dispatch_context_ = context;
    dispatch_depth_ = g_main_depth();
  }
  void leave_dispatch() { dispatch_context_ = nullptr; }

  void send(const Result<nlohmann::json>& result) {
    if (!result.ok()) {
      // An error travels as text; no script value is made for it.
      webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
      return;
    }
    std::string text = to_json_text(result.value());
    // The same dispatch: no turn of the main loop since the message came, so its context is
    // still the one WebKit reads the reply in.
    if (dispatch_context_ && g_main_depth() == dispatch_depth_) {
      return_json(dispatch_context_, text);
      return;
    }
    if (!view_) {
      webkit_script_message_reply_return_error_message(reply_, kPageGoneText);
      return;
    }
    auto* later = new LaterAnswer{shared_from_this(), std::move(text)};
    webkit_web_view_call_async_javascript_function(view_, "return true;", -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_fresh_value, later);
  }

 private:
  static constexpr const char* kPageGoneText = "the page closed before the answer came";

  struct LaterAnswer {
    std::shared_ptr<WebReply> web;
    std::string json;
  };

  static void on_fresh_value(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LaterAnswer> later(static_cast<LaterAnswer*>(data));
    GError* error = nullptr;
    JSCValue* fresh = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    if (!fresh) {
      // The page is gone or navigating: its promise went with it.
      spdlog::debug("page call answer not delivered: {}", error ? error->message : "no page");
      if (error) g_error_free(error);
      webkit_script_message_reply_return_error_message(later->web->reply_, kPageGoneText);
      return;
    }
    later->web->return_json(jsc_value_get_context(fresh), later->json);
    g_object_unref(fresh);
  }

  void return_json(JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_from_json(context, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  WebKitWebView* view_;
  JSCContext* dispatch_context_ = nullptr;  // borrowed from the message, during its dispatch only
  gint dispatch_depth_ = 0;
};

// The page's promise is settled exactly once (ReplyOnce), on the main thread, from whichever
// thread the answer comes.
Reply page_reply(const std::shared_ptr<WebReply>& web) {
  return reply_once([web](Result<nlohmann::json> result) {
    auto send = [web, result = std::move(result)] { web->send(result); };
    if (on_main_thread()) {
      send();
    } else {
      post_to_main(std::move(send));
    }
  });
}

constexpr const char* kOwnPagesPrefix = "app://localhost/";
constexpr const char* kForeignPageText = "calls are accepted only from the application's own pages";

struct BridgeData {
  std::string label;
  DesktopShell* shell;
  const PageCalls* calls;
};

void route_message(const BridgeData& bridge, WebKitWebView* view, JSCValue* message, Reply answer) {
  // Only the application's own pages may call the host: a view that was led to another address
  // (or has none yet) gets no answer but a refusal.
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri || !g_str_has_prefix(uri, kOwnPagesPrefix)) {
    spdlog::warn("bridge call from {} refused: page {}", bridge.label, uri ? uri : "(none)");
    answer(make_error(kForeignPageText));
    return;
  }

  char* text = jsc_value_to_json(message, 0);
  auto parsed = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    answer(make_error("invalid message: expected {cmd, args}"));
    return;
  }
  nlohmann::json args = parsed.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();
  bridge.calls->route(bridge.label, parsed["cmd"].get<std::string>(), args, std::move(answer));
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* bridge = static_cast<BridgeData*>(data);
  WebKitWebView* view = bridge->shell->view(bridge->label);
  auto web = std::make_shared<WebReply>(reply, view);
  web->enter_dispatch(jsc_value_get_context(message));
  route_message(*bridge, view, message, page_reply(web));
  web->leave_dispatch();
  return TRUE;
}

// Pictures must reach their page even while it is still starting: a hidden window's page runs
// its scripts seconds after the host built it on a busy machine, and a capture asked for at start
// comes at once. Until the page's dispatcher takes such an event, the host asks every 40 ms
// whether the dispatcher is there (a few bytes, nothing the starting page notices), and sends the
// picture again once it is: a data URL of megabytes resent that often would slow the page down.
// The first capture after a hidden start waits for its page this way, so the question is asked
// often enough that the picture is there as soon as the page can hold it.
constexpr auto kPictureRetry = std::chrono::milliseconds(40);
constexpr auto kPictureWait = std::chrono::seconds(60);

bool waits_for_page(const std::string& name) {
  return name == kScreenshotEvent || name == kChooseFileEvent;
}

// One event on its way to a view; holds a reference to the view while it waits.
struct OutgoingEvent {
  OutgoingEvent(WebKitWebView* v, std::string n, std::string p, bool wait)
      : view(WEBKIT_WEB_VIEW(g_object_ref(v))),
        name(std::move(n)),
        payload(std::move(p)),
        deadline(std::chrono::steady_clock::now() +
                 (wait ? kPictureWait : std::chrono::seconds(0))) {}
  ~OutgoingEvent() { g_object_unref(view); }
  OutgoingEvent(const OutgoingEvent&) = delete;
  OutgoingEvent& operator=(const OutgoingEvent&) = delete;

  WebKitWebView* view;
  std::string name, payload;
  std::chrono::steady_clock::time_point deadline;
  bool asking = false;  // the next call only asks whether the page's dispatcher is there
};

void deliver(std::unique_ptr<OutgoingEvent> event);

void on_event_sent(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OutgoingEvent> event(static_cast<OutgoingEvent*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool yes = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) {
    spdlog::debug("event not delivered: {}", error->message);
    g_error_free(error);
  }
  if (yes) {
    // Delivered; or the dispatcher is there now, so the event itself goes.
    if (event->asking) {
      event->asking = false;
      deliver(std::move(event));
    } else if (event->name == kScreenshotEvent) {
      log_mark("picture-delivered");
    }
    return;
  }
  event->asking = true;
  if (std::chrono::steady_clock::now() + kPictureRetry >= event->deadline) {
    if (waits_for_page(event->name)) spdlog::warn("{} not delivered: no page listens", event->name);
    return;
  }
  g_timeout_add(
      static_cast<guint>(kPictureRetry.count()),
      [](gpointer again) -> gboolean {
        deliver(std::unique_ptr<OutgoingEvent>(static_cast<OutgoingEvent*>(again)));
        return G_SOURCE_REMOVE;
      },
      event.release());
}

void deliver(std::unique_ptr<OutgoingEvent> event) {
  WebKitWebView* view = event->view;
  if (event->asking) {
    webkit_web_view_call_async_javascript_function(
        view, "return typeof window.__vextralEvent === 'function';", -1, nullptr, nullptr, nullptr,
        nullptr, on_event_sent, event.release());
    return;
  }
  // Values travel as arguments of the function, never pasted into script text.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(event->name.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(event->payload.c_str()));
  webkit_web_view_call_async_javascript_function(
      view,
      "if (typeof window.__vextralEvent !== 'function') return false;"
      "window.__vextralEvent(name, JSON.parse(payload));"
      "return true;",
      -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr, on_event_sent, event.release());
}

}  // namespace

void attach_bridge(WebKitUserContentManager* content, const std::string& label, DesktopShell& shell,
                   const PageCalls& calls) {
  auto* data = new BridgeData{label, &shell, &calls};
  g_signal_connect_data(
      content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), data,
      [](gpointer d, GClosure*) { delete static_cast<BridgeData*>(d); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke",
                                                                         nullptr);
}

void send_event(WebKitWebView* view, const std::string& name, const nlohmann::json& payload) {
  deliver(std::make_unique<OutgoingEvent>(view, name, to_json_text(payload), waits_for_page(name)));
}

}  // namespace vextral
