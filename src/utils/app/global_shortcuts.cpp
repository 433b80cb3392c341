/*
 * Keeps a table from accelerator to entry in front of a KeyGrabber. add() claims the accelerator
 * before asking the grabber, and its completion callback either confirms the entry or drops it,
 * using a serial to tell whether the entry is still the one it claimed. Both setters only wrap
 * their action in add(); unregister() drops the entry and releases the grab.
 */
#include "utils/app/global_shortcuts.h"

#include <spdlog/spdlog.h>

#include "utils/app/accelerator.h"

namespace vextral {

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<KeyGrabber> grabber, ShortcutActions actions)
    : actions_(std::move(actions)), grabber_(std::move(grabber)) {}

GlobalShortcuts::~GlobalShortcuts() {
  grabber_.reset();
}

void GlobalShortcuts::add(const std::string& shortcut, const std::string& description,
                          std::function<void()> handler, const std::string& success,
                          ShortcutReply reply) {
  // The table is keyed by accelerator, so two spellings that to_accelerator() maps to the same
  // accelerator count as one shortcut.
  auto accel = to_accelerator(shortcut);
  if (!accel) return reply(make_error(accel.error()));
  if (!grabber_) return reply(make_error(kNoGrabberText));
  if (registered_.count(*accel)) {
    return reply(make_error("shortcut \"" + shortcut + "\" is already registered"));
  }
  // Taken from now on, so that a second registration while the desktop decides is rejected too.
  std::uint64_t serial = ++next_serial_;
  registered_[*accel] = Entry{shortcut, serial};
  auto done = [this, accel = *accel, shortcut, serial, success, reply](Status grabbed) {
    auto it = registered_.find(accel);
    // Example: a registration gets serial 1, is unregistered, and is registered again as serial 2.
    // When grab 1 answers, the entry holds serial 2, so a failure leaves it alone and a success
    // reports the release.
    bool current = it != registered_.end() && it->second.serial == serial;
    if (!grabbed) {
      if (current) registered_.erase(it);
      // The no-grabber text passes through without a prefix, so the user sees the advice to bind
      // the command by hand.
      if (grabbed.error() == kNoGrabberText) return reply(make_error(kNoGrabberText));
      return reply(
          make_error("shortcut \"" + shortcut + "\" could not be registered: " + grabbed.error()));
    }
    if (!current) {
      return reply(
          make_error("shortcut \"" + shortcut + "\" was released before the desktop confirmed it"));
    }
    spdlog::info("shortcut {} registered", accel);
    reply(success);
  };
  grabber_->grab(*accel, description, std::move(handler), std::move(done));
}

void GlobalShortcuts::set_capture_shortcut(const std::string& shortcut, ShortcutReply reply) {
  auto capture = actions_.capture;
  add(
      shortcut, "Capture a screen region and recognise its text", [capture] { capture(); },
      "set capture shortcut success", std::move(reply));
}

void GlobalShortcuts::set_toggle_window_visible_shortcut(const std::string& label,
                                                         const std::string& shortcut,
                                                         ShortcutReply reply) {
  auto toggle = actions_.toggle;
  add(
      shortcut, "Show or hide the " + label + " window", [toggle, label] { toggle(label); },
      "set window visible shortcut success", std::move(reply));
}

// Returns ok in every case, including an unparsable or unknown shortcut.
Status GlobalShortcuts::unregister(const std::string& shortcut) {
  auto accel = to_accelerator(shortcut);
  if (!accel) return ok_status();  // never registered, so nothing to release
  auto it = registered_.find(*accel);
  if (it == registered_.end()) return ok_status();
  // The entry is erased before the release, so a pending answer for it finds no current entry.
  registered_.erase(it);
  if (grabber_) grabber_->release(*accel);
  return ok_status();
}

bool GlobalShortcuts::is_registered(const std::string& shortcut) {
  auto accel = to_accelerator(shortcut);
  return accel && registered_.count(*accel) > 0;
}

}  // namespace vextral
