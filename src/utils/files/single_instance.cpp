/*
 * Keeps one copy per user through an exclusive, non-blocking flock on a file in the user cache
 * folder. get_lock_file opens the file and lock tries the lock; acquire keeps the descriptor so
 * the lock lasts until exit, while probe closes it at once.
 */
#include "utils/files/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "utils/files/os_error.h"
#include "utils/files/paths.h"

namespace vextral {

namespace {

Result<InstanceLock> lock(int fd) {
  // LOCK_NB makes a held lock fail at once instead of waiting; every flock failure, not only
  // contention, is reported as held_elsewhere.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return InstanceLock::held_elsewhere;
  return InstanceLock::acquired;
}

}  // namespace

Result<int> get_lock_file() {
  auto path = user_cache_dir() / "locks" / "com.quorv.vextral";
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return make_error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(os_error_text(errno));
  return fd;
}

Result<InstanceLock> acquire_single_instance() {
  auto fd = get_lock_file();
  if (!fd) return make_error(fd.error());
  // The descriptor stays open (and locked) until the process ends.
  return lock(*fd);
}

Result<InstanceLock> probe_single_instance() {
  auto fd = get_lock_file();
  if (!fd) return make_error(fd.error());
  auto state = lock(*fd);
  ::close(*fd);  // lets the lock go again
  return state;
}

}  // namespace vextral
