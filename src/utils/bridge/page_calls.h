// Where a page call goes. The tables are asked in the order they were added (start-up adds the
// commands of src/cmds/, then the shell adds the facilities); the first that knows the name runs
// the call, and a name that none knows is rejected with "command NAME not found".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/bridge/reply.h"

namespace vextral {

class PageCalls {
 public:
  // Runs the call when the table knows `name` and returns true; else returns false and leaves
  // `reply` alone.
  using Table = std::function<bool(const std::string& caller, const std::string& name,
                                   const nlohmann::json& args, Reply& reply)>;

  // Start-up only, before the first call.
  void add(Table table) { tables_.push_back(std::move(table)); }

  // One call of the window `caller` (main thread); replied exactly once, possibly later.
  void route(const std::string& caller, const std::string& name, const nlohmann::json& args,
             Reply reply) const;

 private:
  std::vector<Table> tables_;
};

}  // namespace vextral
