// A stand-in for the desktop portal's GlobalShortcuts and Screenshot interfaces on a private bus:
// it records what the host binds and answers as a test tells it (bind, decline, or hold the
// answer back; a screenshot's address). Runs on the calling thread's main context, like the
// code under test.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vextral::testing {

inline constexpr const char* kFakePortalPath = "/org/freedesktop/portal/desktop";

// A new peer on the bus at `address`; null when it cannot connect.
inline GDBusConnection* connect_to_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

class FakePortal {
 public:
  // The codes of the Response signal; `hold` keeps the answer back until answer_held().
  enum class Answer : guint32 { bind = 0, cancelled = 1, declined = 2, hold = 100 };
  struct Shortcut {
    std::string id;
    std::string description;
    std::string trigger;
  };
  struct Bind {
    std::string session;
    std::vector<Shortcut> shortcuts;
  };

  // `with_shortcuts` false: a portal like Debian 12's, which has no GlobalShortcuts interface.
  FakePortal(const std::string& address, bool with_shortcuts = true) {
    bus_ = connect_to_bus(address);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const char* iface = with_shortcuts ? "org.freedesktop.portal.GlobalShortcuts"
                                       : "org.freedesktop.portal.Screenshot";
    export_object(kFakePortalPath, iface);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
  }

  ~FakePortal() {
    for (guint id : objects_) g_dbus_connection_unregister_object(bus_, id);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
  }

  bool connected() const { return bus_ != nullptr; }

  // How the next BindShortcuts calls are answered.
  Answer answer = Answer::bind;
  std::vector<std::string> sessions;  // created, in order
  std::vector<Bind> binds;
  std::vector<std::string> closed;  // sessions and requests the host closed
  // Triggers left out of the bound list, as a desktop does with keys it cannot give.
  std::set<std::string> withhold;
  // How Screenshot calls are answered: `screenshot_answer` 0 with `screenshot_uri`, another code
  // without it, `hold` never.
  Answer screenshot_answer = Answer::bind;
  std::string screenshot_uri;
  int screenshots = 0;
  std::atomic<int> version_reads{0};  // property reads, from the portal's thread

  // The portal ends and starts again: its bus name changes owner twice.
  void restart() {
    for (const char* call : {"ReleaseName", "RequestName"}) {
      GVariant* args = std::string(call) == "ReleaseName"
                           ? g_variant_new("(s)", "org.freedesktop.portal.Desktop")
                           : g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u);
      GVariant* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", call, args,
          nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
  }

  bool holding() const { return held_.has_value(); }
  // Answers the BindShortcuts call held back: 0 binds what it asked for.
  void answer_held(guint32 code) {
    Held held = *held_;
    held_.reset();
    respond(held.sender, held.request, code, code == 0 ? bound(held.shortcuts) : empty());
  }

  // Sends Activated from this portal, or from `as` when another peer poses as one.
  void activate(const std::string& session, const std::string& id, GDBusConnection* as = nullptr) {
    g_dbus_connection_emit_signal(
        as ? as : bus_, nullptr, kFakePortalPath, "org.freedesktop.portal.GlobalShortcuts",
        "Activated", g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), guint64{0}, empty()),
        nullptr);
    // A round trip through the bus daemon: it has routed the signal before it answers, so what is
    // sent after this arrives after it.
    GVariant* bus_id = g_dbus_connection_call_sync(
        as ? as : bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (bus_id) g_variant_unref(bus_id);
  }

 private:
  struct Held {
    std::string sender;
    std::string request;
    std::vector<Shortcut> shortcuts;
  };

  static constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
</node>)xml";

  static GVariant* empty() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

  GVariant* bound(const std::vector<Shortcut>& shortcuts) const {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& s : shortcuts) {
      if (withhold.count(s.trigger)) continue;
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&props, "{sv}", "description",
                            g_variant_new_string(s.description.c_str()));
      g_variant_builder_add(&props, "{sv}", "trigger_description",
                            g_variant_new_string(s.trigger.c_str()));
      g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &props);
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
    return g_variant_builder_end(&results);
  }

  void export_object(const std::string& path, const char* iface) {
    static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node_, iface);
    guint id = g_dbus_connection_register_object(bus_, path.c_str(), info, &vtable, this, nullptr,
                                                 nullptr);
    if (id) objects_.push_back(id);
  }

  // The path a request or session of `sender` gets for `token`, as the portal documentation says.
  static std::string handle(const char* kind, const char* sender, const std::string& token) {
    std::string part = sender + 1;
    for (char& c : part) {
      if (c == '.') c = '_';
    }
    return std::string(kFakePortalPath) + "/" + kind + "/" + part + "/" + token;
  }

  static std::string option(GVariant* options, const char* key) {
    const char* value = "";
    g_variant_lookup(options, key, "&s", &value);
    return value;
  }

  void respond(const std::string& to, const std::string& request, guint32 code, GVariant* results) {
    g_dbus_connection_emit_signal(bus_, to.c_str(), request.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GError**, gpointer data) {
    ++static_cast<FakePortal*>(data)->version_reads;
    return g_variant_new_uint32(1);
  }

  static void on_call(GDBusConnection*, const char* sender, const char* path, const char*,
                      const char* method, GVariant* params, GDBusMethodInvocation* call,
                      gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    std::string name = method;
    if (name == "Close") {
      self->closed.push_back(path);
      return g_dbus_method_invocation_return_value(call, nullptr);
    }
    GVariant* options = nullptr;
    if (name == "Screenshot") {
      g_variant_get(params, "(&s@a{sv})", nullptr, &options);
      std::string request = handle("request", sender, option(options, "handle_token"));
      g_variant_unref(options);
      ++self->screenshots;
      self->export_object(request, "org.freedesktop.portal.Request");
      g_dbus_method_invocation_return_value(call, g_variant_new("(o)", request.c_str()));
      if (self->screenshot_answer == Answer::hold) return;
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      if (self->screenshot_answer == Answer::bind) {
        g_variant_builder_add(&results, "{sv}", "uri",
                              g_variant_new_string(self->screenshot_uri.c_str()));
      }
      return self->respond(sender, request, static_cast<guint32>(self->screenshot_answer),
                           g_variant_builder_end(&results));
    }
    if (name == "CreateSession") {
      g_variant_get(params, "(@a{sv})", &options);
      std::string request = handle("request", sender, option(options, "handle_token"));
      std::string session = handle("session", sender, option(options, "session_handle_token"));
      g_variant_unref(options);
      self->export_object(session, "org.freedesktop.portal.Session");
      self->sessions.push_back(session);
      g_dbus_method_invocation_return_value(call, g_variant_new("(o)", request.c_str()));
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(session.c_str()));
      return self->respond(sender, request, 0, g_variant_builder_end(&results));
    }
    // BindShortcuts
    const char* session = nullptr;
    GVariant* list = nullptr;
    g_variant_get(params, "(&o@a(sa{sv})&s@a{sv})", &session, &list, nullptr, &options);
    std::string request = handle("request", sender, option(options, "handle_token"));
    g_variant_unref(options);
    Bind bind{session, {}};
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const char* id = nullptr;
    GVariant* props = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
      bind.shortcuts.push_back(
          {id, option(props, "description"), option(props, "preferred_trigger")});
      g_variant_unref(props);
    }
    g_variant_unref(list);
    self->binds.push_back(bind);
    g_dbus_method_invocation_return_value(call, g_variant_new("(o)", request.c_str()));
    switch (self->answer) {
      case Answer::bind:
        return self->respond(sender, request, 0, self->bound(bind.shortcuts));
      case Answer::hold:
        self->export_object(request, "org.freedesktop.portal.Request");
        self->held_ = Held{sender, request, bind.shortcuts};
        return;
      default:
        return self->respond(sender, request, static_cast<guint32>(self->answer), empty());
    }
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> objects_;
  std::optional<Held> held_;
};

// A private session bus (the process's session bus while it lives) with a fake portal that
// answers from a thread of its own, for code that asks the bus from the test's thread. Tests set
// the portal's answers before a call and read its counts after one.
class PortalOnPrivateBus {
 public:
  explicit PortalOnPrivateBus(bool with_shortcuts = false) {
    dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus_);
    std::string address = g_test_dbus_get_bus_address(dbus_);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<FakePortal*> made;
    thread_ = std::thread([&, address] {
      g_main_context_push_thread_default(context_);
      auto* fake = new FakePortal(address, with_shortcuts);
      made.set_value(fake);
      g_main_loop_run(loop_);
      delete fake;
      g_main_context_pop_thread_default(context_);
    });
    portal_ = made.get_future().get();
  }
  ~PortalOnPrivateBus() {
    // Quit from inside the loop: a quit before the thread has entered it would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_test_dbus_down(dbus_);
    g_object_unref(dbus_);
  }
  PortalOnPrivateBus(const PortalOnPrivateBus&) = delete;
  PortalOnPrivateBus& operator=(const PortalOnPrivateBus&) = delete;

  FakePortal& portal() { return *portal_; }

  // The portal's thread sleeps for `seconds`: calls to it meanwhile get no answer.
  void stall(double seconds) {
    auto* micros = new gulong(static_cast<gulong>(seconds * G_USEC_PER_SEC));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          g_usleep(*static_cast<gulong*>(data));
          return G_SOURCE_REMOVE;
        },
        micros, [](gpointer data) { delete static_cast<gulong*>(data); });
  }

 private:
  GTestDBus* dbus_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  FakePortal* portal_ = nullptr;
};

}  // namespace vextral::testing
