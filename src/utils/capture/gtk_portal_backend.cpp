#include "utils/capture/gtk_portal_backend.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "utils/app/gtk_permission_check.h"

namespace vextral {

struct PortalBackend::Request {
  PortalBackend* backend;
  std::filesystem::path file;
  std::function<void(CaptureEnd)> done;
  GCancellable* cancellable;
  guint timer = 0;
  bool timed_out = false;
};

namespace {

// A picture the portal saved in a temporary folder is ours to delete; one in the user's
// pictures folder (some desktops save there) stays. The portal runs outside our environment, so
// /tmp counts whatever our TMPDIR says (the wlroots backend always writes /tmp/out.png, and a
// copy left there by one user makes the next user's capture fail).
// Both sides are resolved first: a path that only passes through a temporary folder
// ("/tmp/../home/...", or a link there) is not in it.
bool in_temporary_folder(const std::filesystem::path& file) {
  std::vector<std::string> roots = {g_get_tmp_dir(), "/tmp"};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) roots.emplace_back(runtime);
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  std::string dir = resolved.parent_path().string() + "/";
  for (const auto& root : roots) {
    if (root.empty()) continue;
    auto real_root = std::filesystem::weakly_canonical(root, ec);
    if (ec) continue;
    std::string prefix = real_root.string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    if (prefix != "/" && dir.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

PortalBackend::PortalBackend(unsigned time_out_seconds)
    : portal_(xdp_portal_new()), time_out_seconds_(time_out_seconds), tools_(capture_session) {}

PortalBackend::~PortalBackend() {
  g_clear_object(&portal_);
}

Status PortalBackend::start(const std::filesystem::path& file,
                            std::function<void(CaptureEnd)> done) {
  const char* override_cmd = std::getenv("VEXTRAL_SCREENSHOT_CMD");
  if (override_cmd && *override_cmd) return tools_.start(file, std::move(done));
  if (auto available = probe_.known()) {
    if (!*available) return tools_.start(file, std::move(done));
    start_portal(file, std::move(done));
    return ok_status();
  }
  // The probe drops its answer when it (and so this backend) is gone.
  probe_.query([this, file, done = std::move(done)](bool available) mutable {
    if (available) return start_portal(file, std::move(done));
    auto started = tools_.start(file, done);
    if (started) return;
    CaptureEnd end;
    end.kind = CaptureEnd::Kind::failed;
    end.detail = started.error();
    done(std::move(end));
  });
  return ok_status();
}

void PortalBackend::start_portal(const std::filesystem::path& file,
                                 std::function<void(CaptureEnd)> done) {
  auto* request = new Request{this, file, std::move(done), g_cancellable_new()};
  request->timer = g_timeout_add_seconds(time_out_seconds_, on_time_out, request);
  spdlog::info("screenshot through the portal");
  xdp_portal_take_screenshot(portal_, nullptr, XDP_SCREENSHOT_FLAG_INTERACTIVE,
                             request->cancellable, on_screenshot, request);
}

gboolean PortalBackend::on_time_out(gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->timer = 0;
  request->timed_out = true;
  g_cancellable_cancel(request->cancellable);
  return G_SOURCE_REMOVE;
}

void PortalBackend::on_screenshot(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  if (request->timer) g_source_remove(request->timer);
  g_object_unref(request->cancellable);
  GError* error = nullptr;
  gchar* uri = xdp_portal_take_screenshot_finish(XDP_PORTAL(source), result, &error);
  CaptureEnd end;
  if (uri) {
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    g_free(uri);
    if (path) {
      end.file = std::filesystem::path(path);
      end.delete_file = in_temporary_folder(*end.file);
      g_free(path);
    } else {
      end.kind = CaptureEnd::Kind::failed;
      end.detail = "the portal answered with an address that is not a file";
    }
    request->done(std::move(end));
    return;
  }
  bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  std::string text = error->message;
  g_error_free(error);
  if (request->timed_out) {
    end.kind = CaptureEnd::Kind::failed;
    end.detail = "the screenshot portal did not answer within " +
                 std::to_string(request->backend->time_out_seconds_) + " s";
  } else if (cancelled) {
    end.file.reset();  // the user cancelled the selection
  } else if (capture_session().wlr_screencopy) {
    // The wlroots portal backend is grim with slurp itself and answers a cancelled region with
    // a failure: trying grim with slurp again would only ask the user for the region twice.
    spdlog::info("screenshot portal ended without a picture ({}): taken as a cancelled region",
                 text);
    end.file.reset();
  } else {
    // A portal whose backend cannot take screenshots here: try the tools instead.
    spdlog::warn("screenshot portal failed ({}); trying the screenshot tools", text);
    auto started = request->backend->tools_.start(request->file, request->done);
    if (started) return;
    end.kind = CaptureEnd::Kind::failed;
    end.detail = started.error();
  }
  request->done(std::move(end));
}

}  // namespace vextral
