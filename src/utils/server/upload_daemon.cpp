#include "utils/server/upload_daemon.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

#include "utils/server/request_guard.h"
#include "utils/worker_pool.h"

namespace vextral {
namespace {

// Descriptors left to the rest of the process whatever the service takes.
constexpr rlim_t kReservedDescriptors = 512;
constexpr unsigned kMaxConnections = 4096;

std::optional<std::string_view> header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

BodyHead body_head(MHD_Connection* c) {
  BodyHead head;
  head.content_type = header(c, "Content-Type").value_or("");
  head.content_encoding = header(c, "Content-Encoding").value_or("");
  auto te = header(c, "Transfer-Encoding");
  head.chunked = te && te->find("chunked") != std::string_view::npos;
  if (auto cl = header(c, "Content-Length")) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), n);
    if (ec == std::errc() && end == cl->data() + cl->size()) head.length = n;
  }
  return head;
}

MHD_Result queue(MHD_Connection* c, unsigned status, const std::string& body,
                 const char* type = "application/json") {
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_Result ok = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return ok;
}

void log_library(void*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string_view line(text);
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  spdlog::debug("upload service: {}", line);
}

}  // namespace

unsigned connection_budget() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  // Raising the soft limit to the hard one is what the limit pair is for; nothing of ours uses
  // select(), which is what the low soft default protects.
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur <= 2 * kReservedDescriptors) return static_cast<unsigned>(limit.rlim_cur / 4);
  return static_cast<unsigned>(
      std::min<rlim_t>(kMaxConnections, limit.rlim_cur - kReservedDescriptors));
}

// One request as the service sees it. Fields marked "under mutex" are shared with the
// recognition threads and stop().
struct Request {
  MHD_Connection* connection = nullptr;
  std::unique_ptr<FormReader> form;
  bool has_slot = false;
  // Resumed after waiting for a slot: the library repeats the headers' call once, which is not
  // the end of the body.
  bool repeat_of_first_call = false;
  bool suspended = false;             // under mutex
  bool abandoned = false;             // under mutex: the instance stopped while suspended
  std::optional<std::string> answer;  // under mutex: set by the recognition before resuming
};
using RequestPtr = std::shared_ptr<Request>;

struct UploadDaemon::State {
  EngineFn engine;
  UploadLimits limits;
  MHD_Daemon* daemon = nullptr;
  int port = 0;

  std::mutex mutex;
  std::set<Request*> suspended;    // every suspended connection, for stop()
  std::deque<RequestPtr> waiting;  // waiting for an upload slot, oldest first
  unsigned active_uploads = 0;
  bool stopped = false;

  std::atomic<int> jobs{0};
  std::unique_ptr<WorkerPool> pool;

  // Suspends the request's connection; mutex held.
  void suspend(const RequestPtr& r) {
    r->suspended = true;
    suspended.insert(r.get());
    MHD_suspend_connection(r->connection);
  }
  // Resumes it; mutex held.
  void resume(Request& r) {
    r.suspended = false;
    suspended.erase(&r);
    MHD_resume_connection(r.connection);
  }

  // Whether the client of a suspended request is still connected: a client that closed its end
  // has no use for the answer, so its recognition is not started.
  bool client_present(const RequestPtr& r) {
    std::lock_guard<std::mutex> lock(mutex);
    if (r->abandoned || !r->suspended) return false;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(r->connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return false;
    pollfd p{info->connect_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0) return true;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
  }

  void recognise_later(const RequestPtr& r, Upload upload) {
    ++jobs;
    pool->post([this, r, upload = std::move(upload)] {
      EngineJob job{EnginePriority::service, [this, r] { return client_present(r); }};
      std::string body;
      try {
        auto result = recognise(engine, upload, job);
        body = result ? success_envelope(*result) : failure_envelope(result.error());
      } catch (const std::exception& e) {
        body = failure_envelope(std::string("recognition failed: ") + e.what());
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (r->suspended && !r->abandoned) {
          r->answer = std::move(body);
          resume(*r);
        }
      }
      --jobs;
    });
  }

  MHD_Result first_call(MHD_Connection* c, std::string_view url, std::string_view method,
                        void** req_cls) {
    auto r = std::make_shared<Request>();
    r->connection = c;
    *req_cls = new RequestPtr(r);
    if (!allowed_caller(header(c, "Host"), header(c, "Origin")))
      return queue(c, MHD_HTTP_FORBIDDEN, failure_envelope(kRefusedCaller));
    if (url == "/" && method == "GET") return queue(c, MHD_HTTP_OK, success_envelope(nullptr));
    if (url != "/ocr" || method != "POST")
      return queue(c, MHD_HTTP_NOT_FOUND, "Not Found", "text/plain");
    r->form = std::make_unique<FormReader>(body_head(c), limits, c);
    // Answered before the body: the library then reads nothing more from this connection.
    if (r->form->refuse_unread()) return queue(c, MHD_HTTP_OK, failure_envelope(kFormNotFound));
    std::lock_guard<std::mutex> lock(mutex);
    if (active_uploads < limits.max_active_uploads) {
      ++active_uploads;
      r->has_slot = true;
    } else {
      waiting.push_back(r);  // its body stays unread until a slot frees
      suspend(r);
    }
    return MHD_YES;
  }

  MHD_Result on_request(MHD_Connection* c, const char* url, const char* method, const char* data,
                        size_t* size, void** req_cls) {
    if (!*req_cls) return first_call(c, url, method, req_cls);
    RequestPtr r = *static_cast<RequestPtr*>(*req_cls);
    std::optional<std::string> answer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (r->abandoned) return MHD_NO;
      answer = std::move(r->answer);
    }
    if (answer) return queue(c, MHD_HTTP_OK, *answer);
    if (!r->form) return MHD_YES;  // the rest of a body sent to "/" or refused
    if (std::exchange(r->repeat_of_first_call, false) && *size == 0) return MHD_YES;
    if (*size > 0) {
      bool keep = r->form->feed(data, *size);
      *size = 0;
      return keep ? MHD_YES : MHD_NO;
    }
    auto upload = r->form->finish();
    r->form.reset();
    if (!upload) return queue(c, MHD_HTTP_OK, failure_envelope(upload.error()));
    {
      std::lock_guard<std::mutex> lock(mutex);
      suspend(r);
    }
    recognise_later(r, std::move(*upload));
    return MHD_YES;
  }

  void on_completed(void** req_cls) {
    auto* holder = static_cast<RequestPtr*>(*req_cls);
    if (!holder) return;
    RequestPtr r = std::move(*holder);
    delete holder;
    *req_cls = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!r->has_slot) return;
    r->has_slot = false;
    // The slot passes to the oldest waiting request, if any.
    while (!waiting.empty()) {
      RequestPtr next = std::move(waiting.front());
      waiting.pop_front();
      if (next->abandoned || !next->suspended) continue;
      next->has_slot = true;
      next->repeat_of_first_call = true;
      resume(*next);
      return;
    }
    --active_uploads;
  }

  void stop() {
    if (!daemon) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      // The library refuses to stop while connections are suspended.
      for (Request* r : std::set<Request*>(suspended)) {
        r->abandoned = true;
        resume(*r);
      }
      waiting.clear();
    }
    MHD_stop_daemon(daemon);
    daemon = nullptr;
  }
};

UploadDaemon::UploadDaemon(std::unique_ptr<State> state) : state_(std::move(state)) {}

UploadDaemon::~UploadDaemon() {
  state_->stop();
  state_->pool.reset();  // waits for recognitions under way; they find their requests abandoned
}

int UploadDaemon::port() const {
  return state_->port;
}

void UploadDaemon::stop() {
  state_->stop();
}

bool UploadDaemon::finished() const {
  return state_->daemon == nullptr && state_->jobs == 0;
}

Result<std::unique_ptr<UploadDaemon>> UploadDaemon::start(const IpAddress& addr, int port,
                                                          EngineFn engine,
                                                          const UploadLimits& limits) {
  auto state = std::make_unique<State>();
  state->engine = std::move(engine);
  state->limits = limits;
  state->pool = std::make_unique<WorkerPool>(std::max(2u, std::thread::hardware_concurrency()));

  sockaddr_storage storage{};
  const std::string host = addr.to_string();
  if (addr.is_v6()) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET6, host.c_str(), &sa->sin6_addr);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &sa->sin_addr);
  }
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                   MHD_USE_ERROR_LOG;
  if (addr.is_v6()) flags |= MHD_USE_IPv6;
  const unsigned connections =
      limits.max_connections ? limits.max_connections : connection_budget();
  State* s = state.get();
  auto on_request = [](void* cls, MHD_Connection* c, const char* url, const char* method,
                       const char*, const char* data, size_t* size, void** req_cls) {
    try {
      return static_cast<State*>(cls)->on_request(c, url, method, data, size, req_cls);
    } catch (const std::exception& e) {
      spdlog::error("upload service request failed: {}", e.what());
      return MHD_NO;  // the connection is closed; the service goes on
    }
  };
  auto on_completed = [](void* cls, MHD_Connection*, void** req_cls, MHD_RequestTerminationCode) {
    static_cast<State*>(cls)->on_completed(req_cls);
  };
  s->daemon = MHD_start_daemon(
      flags, static_cast<std::uint16_t>(port), nullptr, nullptr, on_request, s,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&storage), MHD_OPTION_LISTEN_BACKLOG_SIZE,
      static_cast<unsigned>(SOMAXCONN), MHD_OPTION_CONNECTION_LIMIT, connections,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connection_memory, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(limits.io_timeout.count()), MHD_OPTION_NOTIFY_COMPLETED,
      static_cast<MHD_RequestCompletedCallback>(on_completed), s, MHD_OPTION_EXTERNAL_LOGGER,
      log_library, nullptr, MHD_OPTION_END);
  if (!s->daemon) return make_error("cannot listen on " + host + ":" + std::to_string(port));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(s->daemon, MHD_DAEMON_INFO_BIND_PORT);
  s->port = info ? info->port : port;
  return std::unique_ptr<UploadDaemon>(new UploadDaemon(std::move(state)));
}

}  // namespace vextral
