// Run-time flags shared by the main thread, the command tasks and the host's own threads.
// Values are texts, even the truth values ("true"/"false"), compared exactly.
#pragma once

#include "states/string_map_state.h"

namespace vextral {

class GlobalState : public StringMapState {
 public:
  GlobalState()
      : StringMapState(
            {{"capturing", "false"}, {"processing", "false"}, {"capture_mode", "general"}}) {}
};

// The description of the device and installation that every signed request carries.
class DeviceState : public StringMapState {
 public:
  using StringMapState::StringMapState;
};

}  // namespace vextral
