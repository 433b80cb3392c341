#include "utils/app/portal_key_grabber.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "utils/app/accelerator.h"

namespace vextral {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr int kCallTimeoutMs = 10000;  // the portal may be started by D-Bus activation first

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Version 1 of the interface has no way to unbind one shortcut, and portals differ in what a
// second BindShortcuts on the same session does (some refuse, some add to the set). So every change
// of the set binds the whole set on a new session; the old session is closed only once the new
// one holds, so that a declined change leaves the earlier shortcuts working. A released shortcut
// is ignored from the moment it is released, before the portal has let go of it.
class PortalKeyGrabber : public KeyGrabber {
 public:
  explicit PortalKeyGrabber(PortalGrabberOptions options) : options_(std::move(options)) {
    cancellable_ = g_cancellable_new();
    if (options_.bus_address.empty()) {
      g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_session_bus, this);
    } else {
      g_dbus_connection_new_for_address(
          options_.bus_address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, cancellable_, on_address_bus, this);
    }
  }

  ~PortalKeyGrabber() override {
    g_cancellable_cancel(cancellable_);
    if (round_) {
      end_round_watch();
      close_session(round_->session);
    }
    close_session(session_);
    if (activated_sub_) g_dbus_connection_signal_unsubscribe(bus_, activated_sub_);
    if (bus_) g_object_unref(bus_);
    g_object_unref(cancellable_);
  }

  void grab(const std::string& accelerator, const std::string& description,
            std::function<void()> handler, GrabDone done) override {
    if (portal_ == Portal::absent) return done(make_error(kNoGrabberText));
    std::uint64_t serial = ++serial_;
    wanted_[accelerator] =
        Wanted{to_portal_trigger(accelerator), description, std::move(handler), serial};
    waiting_.push_back(Waiter{accelerator, serial, std::move(done)});
    start_round_if_due();
  }

  void release(const std::string& accelerator) override {
    wanted_.erase(accelerator);
    std::vector<Waiter> released;
    std::erase_if(waiting_, [&](Waiter& w) {
      if (w.accel != accelerator) return false;
      released.push_back(std::move(w));
      return true;
    });
    changed_ = true;
    start_round_if_due();
    for (auto& w : released) w.done(make_error("it was released before the desktop bound it"));
  }

 private:
  enum class Portal { asking, present, absent };
  struct Wanted {
    std::string trigger;
    std::string description;
    std::function<void()> handler;
    std::uint64_t serial;  // tells a grab from a later grab of the same key
  };
  struct Waiter {
    std::string accel;
    std::uint64_t serial;
    GrabDone done;
  };
  using Step = void (PortalKeyGrabber::*)(guint32 code, GVariant* results);
  // One exchange with the portal: a new session with the whole wanted set bound in it.
  struct Round {
    std::uint64_t number = 0;
    std::vector<Waiter> waiters;
    std::string session;  // once the portal created it
    std::string request;  // the request whose Response is awaited
    Step step = nullptr;
    guint response_sub = 0;
    guint timeout = 0;
  };
  // Identifies the step a method reply belongs to; replies of steps already passed are dropped.
  struct CallTag {
    PortalKeyGrabber* self;
    std::uint64_t round;
    std::string request;
  };

  // --- finding the portal -------------------------------------------------------------------

  static void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (cancelled(error)) return g_error_free(error);
    static_cast<PortalKeyGrabber*>(data)->connected(bus, error);
  }

  static void on_address_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (cancelled(error)) return g_error_free(error);
    static_cast<PortalKeyGrabber*>(data)->connected(bus, error);
  }

  void connected(GDBusConnection* bus, GError* error) {
    if (!bus) return portal_found(false, "no session bus: " + take_message(error));
    bus_ = bus;
    // The call may start the portal by D-Bus activation; an answer means the interface exists.
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kShortcutsInterface, "version"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           cancellable_, on_version, this);
  }

  static void on_version(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return g_error_free(error);
    auto* self = static_cast<PortalKeyGrabber*>(data);
    if (!reply) return self->portal_found(false, take_message(error));
    g_variant_unref(reply);
    // Signals are matched on the portal's unique name, so no other peer can pose as it.
    g_dbus_connection_call(
        self->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, self->cancellable_, on_owner, self);
  }

  static void on_owner(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return g_error_free(error);
    auto* self = static_cast<PortalKeyGrabber*>(data);
    if (!reply) return self->portal_found(false, take_message(error));
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    self->owner_ = owner;
    g_variant_unref(reply);
    self->activated_sub_ = g_dbus_connection_signal_subscribe(
        self->bus_, self->owner_.c_str(), kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_activated, self, nullptr);
    self->portal_found(true, {});
  }

  void portal_found(bool present, const std::string& why) {
    if (present) {
      spdlog::info("global shortcuts through the desktop portal");
      portal_ = Portal::present;
      return start_round_if_due();
    }
    spdlog::info("no GlobalShortcuts portal: {}", why);
    portal_ = Portal::absent;
    wanted_.clear();
    auto waiters = std::move(waiting_);
    waiting_.clear();
    for (auto& w : waiters) w.done(make_error(kNoGrabberText));
  }

  // --- rounds -------------------------------------------------------------------------------

  void start_round_if_due() {
    if (portal_ != Portal::present || round_) return;
    if (waiting_.empty() && !changed_) return;
    changed_ = false;
    if (wanted_.empty()) {  // everything released: the session has nothing left to hold
      close_session(session_);
      session_.clear();
      return;
    }
    round_.emplace();
    round_->number = ++rounds_;
    round_->waiters = std::move(waiting_);
    waiting_.clear();
    round_->timeout = g_timeout_add_seconds(static_cast<guint>(options_.answer_timeout.count()),
                                            on_round_timeout, this);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    std::string request_token = next_token();
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(request_token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(next_token().c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), request_token,
            &PortalKeyGrabber::on_session_created);
  }

  void on_session_created(guint32 code, GVariant* results) {
    if (code != 0)
      return fail_round("the portal declined a session (code " + std::to_string(code) + ")");
    GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
    // Portals hand the handle as an object path or, following older interfaces, as a string.
    if (handle && (g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH) ||
                   g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING))) {
      round_->session = g_variant_get_string(handle, nullptr);
    }
    if (handle) g_variant_unref(handle);
    if (round_->session.empty() || !g_variant_is_object_path(round_->session.c_str())) {
      round_->session.clear();
      return fail_round("the portal gave no session handle");
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [accel, wanted] : wanted_) {
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&props, "{sv}", "description",
                            g_variant_new_string(wanted.description.c_str()));
      g_variant_builder_add(&props, "{sv}", "preferred_trigger",
                            g_variant_new_string(wanted.trigger.c_str()));
      // The accelerator is the id: a changed shortcut is a new id, so the desktop offers the new
      // key instead of one the user assigned to the old id.
      g_variant_builder_add(&shortcuts, "(sa{sv})", accel.c_str(), &props);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    std::string token = next_token();
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", round_->session.c_str(), &shortcuts, "", &options),
            token, &PortalKeyGrabber::on_bound);
  }

  void on_bound(guint32 code, GVariant* results) {
    if (code != 0) {
      return fail_round("the portal declined the shortcuts (code " + std::to_string(code) + ")");
    }
    // The portal lists what it bound; a shortcut missing from a list it sends was not bound.
    std::optional<std::set<std::string>> bound;
    if (GVariant* list =
            g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
      bound.emplace();
      GVariantIter iter;
      g_variant_iter_init(&iter, list);
      const char* id = nullptr;
      GVariant* props = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
        const char* trigger = "";
        g_variant_lookup(props, "trigger_description", "&s", &trigger);
        spdlog::info("portal shortcut {} bound to \"{}\"", id, trigger);
        bound->insert(id);
        g_variant_unref(props);
      }
      g_variant_unref(list);
    }
    end_round_watch();
    if (session_ != round_->session) close_session(session_);
    session_ = round_->session;
    auto waiters = std::move(round_->waiters);
    round_.reset();
    std::vector<std::pair<GrabDone, Status>> answers;
    for (auto& w : waiters) {
      if (!bound || bound->count(w.accel)) {
        answers.emplace_back(std::move(w.done), ok_status());
      } else {
        spdlog::warn("the portal did not bind {}", w.accel);
        forget(w);
        answers.emplace_back(std::move(w.done), make_error(kNoGrabberText));
      }
    }
    start_round_if_due();
    for (auto& [done, status] : answers) done(std::move(status));
  }

  // The earlier session, if any, stays: its shortcuts keep working.
  void fail_round(const std::string& why) {
    spdlog::warn("global shortcuts portal: {}", why);
    end_round_watch();
    close_session(round_->session);
    auto waiters = std::move(round_->waiters);
    round_.reset();
    for (auto& w : waiters) forget(w);
    start_round_if_due();
    for (auto& w : waiters) w.done(make_error(kNoGrabberText));
  }

  void forget(const Waiter& w) {
    auto it = wanted_.find(w.accel);
    if (it != wanted_.end() && it->second.serial == w.serial) wanted_.erase(it);
  }

  static gboolean on_round_timeout(gpointer data) {
    auto* self = static_cast<PortalKeyGrabber*>(data);
    self->round_->timeout = 0;
    // Takes a dialog that may still be open off the screen.
    g_dbus_connection_call(self->bus_, self->owner_.c_str(), self->round_->request.c_str(),
                           "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    self->fail_round("no answer within " + std::to_string(self->options_.answer_timeout.count()) +
                     " s");
    return G_SOURCE_REMOVE;
  }

  void end_round_watch() {
    if (round_->timeout) g_source_remove(round_->timeout);
    round_->timeout = 0;
    if (round_->response_sub) g_dbus_connection_signal_unsubscribe(bus_, round_->response_sub);
    round_->response_sub = 0;
  }

  // --- requests -----------------------------------------------------------------------------

  // Calls a method that answers through a Request object. The Response is subscribed before the
  // call, at the path the token makes, so that an answer given at once is not missed.
  void request(const char* method, GVariant* params, const std::string& token, Step step) {
    round_->step = step;
    watch_response(request_path(token));
    g_dbus_connection_call(bus_, owner_.c_str(), kPortalPath, kShortcutsInterface, method, params,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           cancellable_, on_request_reply,
                           new CallTag{this, round_->number, round_->request});
  }

  void watch_response(const std::string& path) {
    if (round_->response_sub) g_dbus_connection_signal_unsubscribe(bus_, round_->response_sub);
    round_->request = path;
    round_->response_sub = g_dbus_connection_signal_subscribe(
        bus_, owner_.c_str(), "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
  }

  static void on_request_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CallTag> tag(static_cast<CallTag*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return g_error_free(error);
    PortalKeyGrabber* self = tag->self;
    bool current =
        self->round_ && self->round_->number == tag->round && self->round_->request == tag->request;
    if (!reply) {
      std::string why = take_message(error);
      if (current) self->fail_round("the portal call failed: " + why);
      return;
    }
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than handle tokens name the request themselves.
    if (current && tag->request != handle) self->watch_response(handle);
    g_variant_unref(reply);
  }

  static void on_response(GDBusConnection*, const char*, const char* path, const char*, const char*,
                          GVariant* params, gpointer data) {
    auto* self = static_cast<PortalKeyGrabber*>(data);
    if (!self->round_ || self->round_->request != path ||
        !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) {
      return;
    }
    g_dbus_connection_signal_unsubscribe(self->bus_, self->round_->response_sub);
    self->round_->response_sub = 0;
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &code, &results);
    (self->*(self->round_->step))(code, results);
    g_variant_unref(results);
  }

  static void on_activated(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant* params, gpointer data) {
    auto* self = static_cast<PortalKeyGrabber*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(params, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // Other sessions are ours from before a change; their released keys must do nothing.
    if (self->session_ != session) return;
    auto it = self->wanted_.find(id);
    if (it == self->wanted_.end()) return;
    spdlog::info("shortcut {} pressed", id);
    auto handler = it->second.handler;  // the handler may change the table
    handler();
  }

  void close_session(const std::string& session) {
    if (session.empty() || !bus_) return;
    g_dbus_connection_call(bus_, owner_.c_str(), session.c_str(), "org.freedesktop.portal.Session",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
  }

  std::string request_path(const std::string& token) const {
    // The sender part is our unique name without the ':' and with '.' as '_'.
    std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;
    for (char& c : sender) {
      if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  std::string next_token() { return "vextral_" + std::to_string(++tokens_); }

  PortalGrabberOptions options_;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string owner_;  // the portal's unique name
  Portal portal_ = Portal::asking;
  guint activated_sub_ = 0;
  std::map<std::string, Wanted> wanted_;  // accelerator (the shortcut id) -> what to bind
  std::vector<Waiter> waiting_;           // grabs for the next round
  bool changed_ = false;                  // a release the bound session does not reflect yet
  std::optional<Round> round_;
  std::string session_;  // the session whose shortcuts are live
  std::uint64_t serial_ = 0;
  std::uint64_t rounds_ = 0;
  std::uint64_t tokens_ = 0;
};

}  // namespace

std::unique_ptr<KeyGrabber> make_portal_key_grabber(PortalGrabberOptions options) {
  return std::make_unique<PortalKeyGrabber>(std::move(options));
}

}  // namespace vextral
