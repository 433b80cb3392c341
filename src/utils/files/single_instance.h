// The per-user single-instance lock, taken by the launcher to decide whether a copy runs and by
// the host to own it. Needs nothing but the C library, so that the launcher stays light.
#pragma once

#include "utils/result.h"

namespace vextral {

enum class InstanceLock { acquired, held_elsewhere };

// Opens (creating when missing, never truncating) the single-instance lock file
// $XDG_CACHE_HOME/locks/com.quorv.vextral, creating its parent folders. Ok: the descriptor,
// close-on-exec.
Result<int> get_lock_file();

// Takes the per-user single-instance lock and keeps it for the life of the process.
// held_elsewhere: another copy runs (the caller exits 0 silently). Error: the lock file or its
// folder cannot be created or opened.
Result<InstanceLock> acquire_single_instance();

// Whether another copy holds the lock, without keeping it: the lock is taken and let go at once.
// Error as for acquire_single_instance.
Result<InstanceLock> probe_single_instance();

}  // namespace vextral
