#include "utils/app/gtk_key_grabbers.h"

#include <keybinder.h>
#include <spdlog/spdlog.h>

#include <map>

#include "utils/app/gtk_permission_check.h"
#include "utils/app/portal_key_grabber.h"

namespace vextral {

namespace {

class KeybinderGrabber : public KeyGrabber {
 public:
  KeybinderGrabber() {
    keybinder_init();
    // Match the keysym as the key shows it unshifted, or letter shortcuts with Shift never fire.
    keybinder_set_use_cooked_accelerators(FALSE);
  }
  ~KeybinderGrabber() override {
    for (auto& [accel, handler] : handlers_) keybinder_unbind_all(accel.c_str());
  }

  void grab(const std::string& accelerator, const std::string&, std::function<void()> handler,
            GrabDone done) override {
    auto owned = std::make_unique<std::function<void()>>(std::move(handler));
    if (!keybinder_bind(accelerator.c_str(), on_key, owned.get())) {
      return done(make_error("another program holds it, or the key is unknown"));
    }
    handlers_[accelerator] = std::move(owned);
    done(ok_status());
  }

  void release(const std::string& accelerator) override {
    keybinder_unbind_all(accelerator.c_str());
    handlers_.erase(accelerator);
  }

 private:
  static void on_key(const char* keystring, void* data) {
    spdlog::info("shortcut {} pressed", keystring);
    (*static_cast<std::function<void()>*>(data))();
  }
  std::map<std::string, std::unique_ptr<std::function<void()>>> handlers_;
};

}  // namespace

std::unique_ptr<KeyGrabber> make_key_grabber() {
  // Under XWayland keybinder would only see keys while one of our windows has the focus.
  if (x11_session()) return std::make_unique<KeybinderGrabber>();
  // Asks the portal in the background; without its GlobalShortcuts interface every grab answers
  // kNoGrabberText, as no grabber would.
  return make_portal_key_grabber();
}

}  // namespace vextral
