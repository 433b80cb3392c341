#include "utils/app/global_shortcuts.h"

#include <spdlog/spdlog.h>

#include "utils/app/accelerator.h"

namespace vextral {

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<KeyGrabber> grabber, ShortcutActions actions)
    : grabber_(std::move(grabber)), actions_(std::move(actions)) {}

Status GlobalShortcuts::add(const std::string& shortcut, std::function<void()> handler) {
  auto accel = to_accelerator(shortcut);
  if (!accel) return make_error(accel.error());
  if (!grabber_) return make_error(kNoGrabberText);
  if (registered_.count(*accel)) {
    return make_error("shortcut \"" + shortcut + "\" is already registered");
  }
  if (auto grabbed = grabber_->grab(*accel, std::move(handler)); !grabbed) {
    return make_error("shortcut \"" + shortcut + "\" could not be registered: " + grabbed.error());
  }
  registered_[*accel] = shortcut;
  spdlog::info("shortcut {} registered", *accel);
  return ok_status();
}

Result<std::string> GlobalShortcuts::set_capture_shortcut(const std::string& shortcut) {
  auto capture = actions_.capture;
  if (auto added = add(shortcut, [capture] { capture(); }); !added)
    return make_error(added.error());
  return std::string("set capture shortcut success");
}

Result<std::string> GlobalShortcuts::set_toggle_window_visible_shortcut(
    const std::string& label, const std::string& shortcut) {
  auto toggle = actions_.toggle;
  if (auto added = add(shortcut, [toggle, label] { toggle(label); }); !added) {
    return make_error(added.error());
  }
  return std::string("set window visible shortcut success");
}

Status GlobalShortcuts::unregister(const std::string& shortcut) {
  auto accel = to_accelerator(shortcut);
  if (!accel) return ok_status();  // never registered, so nothing to release
  auto it = registered_.find(*accel);
  if (it == registered_.end()) return ok_status();
  if (grabber_) grabber_->release(*accel);
  registered_.erase(it);
  return ok_status();
}

bool GlobalShortcuts::is_registered(const std::string& shortcut) {
  auto accel = to_accelerator(shortcut);
  return accel && registered_.count(*accel) > 0;
}

}  // namespace vextral
