/*
 * Tells whether the portal's Screenshot interface answers by reading its version property over the
 * session bus. `query` queues callbacks in the shared State; the first query gets the bus,
 * subscribes to owner changes of the portal's name, then asks, and later queries reuse that bus.
 * `finish` hands one result to every waiting callback and keeps only a yes from the current
 * generation. Each GIO callback holds its own shared reference, and `alive` says whether the probe
 * still exists.
 */
#include "utils/app/portal_probe.h"

#include <gio/gio.h>

#include <vector>

namespace vextral {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr int kCallTimeoutMs = 2000;

}  // namespace

struct ScreenshotPortalProbe::State {
  bool alive = true;  // false once the probe is gone: late answers are dropped
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  std::optional<bool> answer;
  bool asking = false;
  unsigned generation = 0;  // bumped when the portal's name changes owner
  // The generation at the time of asking; `finish` compares it so that a yes given before an owner
  // change is not kept.
  unsigned asked_generation = 0;
  std::vector<Done> waiting;
};

namespace {

using StateRef = std::shared_ptr<ScreenshotPortalProbe::State>;

// GIO callbacks carry a reference of their own, so that the state outlives a late answer.
gpointer hold(const StateRef& state) {
  // A heap copy of the shared pointer passed as user data; `release` takes it back once, in the
  // callback.
  return new StateRef(state);
}
StateRef release(gpointer data) {
  std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  return *ref;
}

void finish(const StateRef& state, bool available) {
  state->asking = false;
  // Example: asked at generation 3 and the owner changes to 4 before the reply, so callers still
  // get true but `answer` stays empty and the next query asks again. A no is not kept.
  if (available && state->generation == state->asked_generation) state->answer = true;
  auto waiting = std::move(state->waiting);
  // The list is emptied before the callbacks run, so a callback that queries again queues a new
  // waiter that is not lost or answered twice.
  state->waiting.clear();
  for (auto& done : waiting) done(available);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  StateRef state = release(data);
  // Any error, such as the two-second timeout or a missing interface, gives a null reply and
  // counts as a no; the error text is not read.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply) g_variant_unref(reply);
  if (state->alive) finish(state, reply != nullptr);
}

void ask(const StateRef& state) {
  state->asked_generation = state->generation;
  g_dbus_connection_call(
      state->bus, kPortalName, "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.portal.Screenshot", "version"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, state->cancellable, on_reply, hold(state));
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, gpointer data) {
  // A raw pointer, not a held reference: the destructor unsubscribes this handler while `state_`
  // still owns the State.
  auto* state = static_cast<ScreenshotPortalProbe::State*>(data);
  state->answer.reset();
  ++state->generation;
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  StateRef state = release(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!state->alive) {
    if (bus) g_object_unref(bus);
    return;
  }
  // Every waiter gets a no; `bus` stays null, so the next query calls `g_bus_get` again.
  if (!bus) return finish(state, false);
  state->bus = bus;
  // Matching arg0 on the portal's name lets only that name's owner changes through.
  state->subscription = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, state.get(),
      nullptr);
  ask(state);
}

}  // namespace

ScreenshotPortalProbe::ScreenshotPortalProbe() : state_(std::make_shared<State>()) {}

ScreenshotPortalProbe::~ScreenshotPortalProbe() {
  // Marked dead before cancelling, so a callback that still runs drops its answer instead of
  // calling waiters.
  state_->alive = false;
  g_cancellable_cancel(state_->cancellable);
  if (state_->bus) {
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
    g_clear_object(&state_->bus);
  }
  g_clear_object(&state_->cancellable);
}

std::optional<bool> ScreenshotPortalProbe::known() const {
  return state_->answer;
}

void ScreenshotPortalProbe::query(Done done) {
  if (state_->answer) return done(*state_->answer);
  state_->waiting.push_back(std::move(done));
  // A query while one is on its way only joins `waiting`; that one call answers all of them.
  if (state_->asking) return;
  state_->asking = true;
  if (state_->bus) return ask(state_);
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable, on_bus, hold(state_));
}

}  // namespace vextral
