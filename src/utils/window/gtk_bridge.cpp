#include "utils/window/gtk_bridge.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>

#include "utils/bridge/reply.h"
#include "utils/capture/screenshot.h"
#include "utils/facilities/main_thread.h"
#include "utils/tray/choose_file.h"
#include "utils/window/gtk_shell.h"

namespace vextral {

namespace {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The WebKit side of one page call: the reply object and the script context its value is made
// in. Used and released on the main thread only.
class WebReply {
 public:
  WebReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  WebReply(const WebReply&) = delete;
  WebReply& operator=(const WebReply&) = delete;

  ~WebReply() {
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      release();
    } else {
      post_to_main(release);
    }
  }

  void send(const Result<nlohmann::json>& result) {
    if (result.ok()) {
      std::string text = to_json_text(result.value());
      JSCValue* value = jsc_value_new_from_json(context_, text.c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The page's promise is settled exactly once (ReplyOnce), on the main thread, from whichever
// thread the answer comes.
Reply page_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto web = std::make_shared<WebReply>(reply, context);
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

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* bridge = static_cast<BridgeData*>(data);
  Reply answer = page_reply(reply, jsc_value_get_context(message));

  // Only the application's own pages may call the host: a view that was led to another address
  // (or has none yet) gets no answer but a refusal.
  WebKitWebView* view = bridge->shell->view(bridge->label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri || !g_str_has_prefix(uri, kOwnPagesPrefix)) {
    spdlog::warn("bridge call from {} refused: page {}", bridge->label, uri ? uri : "(none)");
    answer(make_error(kForeignPageText));
    return TRUE;
  }

  char* text = jsc_value_to_json(message, 0);
  auto parsed = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    answer(make_error("invalid message: expected {cmd, args}"));
    return TRUE;
  }
  nlohmann::json args = parsed.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();
  bridge->calls->route(bridge->label, parsed["cmd"].get<std::string>(), args, std::move(answer));
  return TRUE;
}

// Pictures must reach their page even while it is still starting: a hidden window's page runs
// its scripts seconds after the host built it on a busy machine, and a capture asked for at start
// comes at once. Until the page's dispatcher answers, such an event is sent again.
constexpr auto kPictureRetry = std::chrono::milliseconds(200);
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
};

void deliver(std::unique_ptr<OutgoingEvent> event);

void on_event_sent(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OutgoingEvent> event(static_cast<OutgoingEvent*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool delivered = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) {
    spdlog::debug("event not delivered: {}", error->message);
    g_error_free(error);
  }
  if (delivered) return;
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
  // Values travel as arguments of the function, never pasted into script text.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(event->name.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(event->payload.c_str()));
  WebKitWebView* view = event->view;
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
