/*
 * Each table is asked in turn and the first that accepts the name settles the reply; otherwise an
 * error names the unknown command.
 */
#include "utils/bridge/page_calls.h"

namespace vextral {

void PageCalls::route(const std::string& caller, const std::string& name,
                      const nlohmann::json& args, Reply reply) const {
  for (const Table& table : tables_)
    if (table(caller, name, args, reply)) return;
  reply(make_error("command " + name + " not found"));
}

}  // namespace vextral
