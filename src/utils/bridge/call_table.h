// One registry style for every page call, the fifteen commands (src/cmds/command_handler.cpp) and
// the facility calls (src/utils/facilities/): a static table of `CallEntry`s, each with its name,
// the thread it runs on, the arguments it takes and a short body. `run_call` checks the arguments
// against the entry once, so that a body reads them already checked, runs the body where the
// entry says and settles the call exactly once, an exception included.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "utils/bridge/args.h"
#include "utils/bridge/page_calls.h"
#include "utils/bridge/reply.h"
#include "utils/guarded.h"
#include "utils/result.h"
#include "utils/worker_pool.h"

namespace vextral {

// Where a call runs.
enum class Runs {
  now,             // on the calling (main) thread; it replies before `run_call` returns
  on_pool,         // on the worker pool: disk, network or waits for the main loop
  on_engine_pool,  // on the engine pool: it waits seconds for an engine process
  replies_later,   // on the main thread; the body keeps the reply and answers from a callback
};

// The arguments of one call after the check: the accessors read members the entry declared.
class CallArgs {
 public:
  CallArgs(const std::string& caller, const std::string& name, const nlohmann::json& args)
      : caller_(caller), name_(name), args_(args) {}

  // The label of the window that made the call.
  const std::string& caller() const { return caller_; }
  const std::string& name() const { return name_; }
  const nlohmann::json& json() const { return args_; }

  const std::string& text(const char* arg) const {
    return args_.at(arg).get_ref<const std::string&>();
  }
  std::optional<std::string> optional_text(const char* arg) const {
    auto it = args_.find(arg);
    if (it == args_.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
  }
  bool flag(const char* arg) const { return args_.at(arg).get<bool>(); }
  const nlohmann::json& value(const char* arg) const { return args_.at(arg); }

 private:
  const std::string& caller_;
  const std::string& name_;
  const nlohmann::json& args_;
};

// One page call. `Context` is what the bodies work on (the AppContext for the commands, the
// facilities' own context for theirs). `later` is set for `Runs::replies_later`, `body` for the
// others.
template <typename Context>
struct CallEntry {
  const char* name;
  Runs runs;
  std::array<ArgRule, 3> args;
  Result<nlohmann::json> (*body)(Context&, const CallArgs&) = nullptr;
  void (*later)(Context&, const CallArgs&, Reply) = nullptr;
};

// The pools a table's calls may run on; null pools run the call on the calling thread.
struct CallPools {
  WorkerPool* pool = nullptr;
  WorkerPool* engine_pool = nullptr;
};

template <typename Context, std::size_t N>
const CallEntry<Context>* find_call(const std::array<CallEntry<Context>, N>& table,
                                    const std::string& name) {
  for (const auto& entry : table)
    if (name == entry.name) return &entry;
  return nullptr;
}

// Checks the arguments, runs the entry's body where it says and settles the call. `context`
// outlives every call (it lives as long as the process's pools).
template <typename Context>
void run_call(const CallEntry<Context>& entry, Context& context, CallPools pools,
              const std::string& caller, const nlohmann::json& args, Reply reply) {
  const std::string name = entry.name;
  if (auto bad = check_args(entry.args, args, name)) return reply(std::move(*bad));
  if (entry.runs == Runs::replies_later) {
    // A body that throws is answered as an error; an answer it sent first stays the only one
    // (the bridge's replies settle once).
    auto done = guarded<Unit>(name, [&] {
      entry.later(context, CallArgs(caller, name, args), reply);
      return Unit{};
    });
    if (!done) reply(make_error(done.error()));
    return;
  }
  WorkerPool* pool = entry.runs == Runs::on_engine_pool && pools.engine_pool ? pools.engine_pool
                     : entry.runs == Runs::now                               ? nullptr
                                                                             : pools.pool;
  if (pool == nullptr) {
    return reply(guarded<nlohmann::json>(
        name, [&] { return entry.body(context, CallArgs(caller, name, args)); }));
  }
  pool->post([&entry, &context, caller, name, args, reply = std::move(reply)] {
    reply(guarded<nlohmann::json>(
        name, [&] { return entry.body(context, CallArgs(caller, name, args)); }));
  });
}

// `table` as a table of the page-call router: its calls run on `context`, on `pools`.
template <typename Context, std::size_t N>
PageCalls::Table router_table(const std::array<CallEntry<Context>, N>& table, Context& context,
                              CallPools pools) {
  return [&table, &context, pools](const std::string& caller, const std::string& name,
                                   const nlohmann::json& args, Reply& reply) {
    const CallEntry<Context>* entry = find_call(table, name);
    if (!entry) return false;
    run_call(*entry, context, pools, caller, args, std::move(reply));
    return true;
  };
}

// Status and Result<T> as the JSON answer of a call (null for a plain success).
inline Result<nlohmann::json> to_json(const Status& s) {
  if (!s) return make_error(s.error());
  return nlohmann::json(nullptr);
}

template <typename T>
Result<nlohmann::json> to_json(Result<T> r) {
  if (!r) return make_error(r.error());
  return nlohmann::json(std::move(r).value());
}

}  // namespace vextral
