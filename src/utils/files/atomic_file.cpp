/*
 * Creates private folders and replaces files atomically. make_private_dirs builds missing levels
 * with mode 0700; secure_private_dir also requires a real folder and closes one of ours to others;
 * replace_file writes a uniquely named temporary file, flushes it and renames it over the target,
 * and write_file_atomic adds folder creation to it.
 */
#include "utils/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "utils/files/files.h"

namespace vextral {

Status make_private_dirs(const std::filesystem::path& dir) {
  // Levels are created one by one (std::filesystem would create them 0777 before the mask).
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  // Walks up from dir collecting levels that do not exist, stopping at the first existing one or
  // at the root; an error from exists counts as missing.
  for (auto p = dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Levels are created outermost first; EEXIST is accepted, so a folder made concurrently does
    // not fail.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return make_error(os_error_text(errno));
  }
  return ok_status();
}

Status secure_private_dir(const std::filesystem::path& dir) {
  if (auto made = make_private_dirs(dir); !made) return made;
  struct stat st {};
  // lstat, so a symbolic link at dir is not followed and fails the folder test.
  if (::lstat(dir.c_str(), &st) != 0) return make_error(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(os_error_text(ENOTDIR));
  // Permissions are tightened only on a folder owned by the effective user.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return make_error(os_error_text(errno));
  return ok_status();
}

Status replace_file(const std::filesystem::path& path, std::string_view content,
                    std::optional<mode_t> mode) {
  // Unique per write: two saves of the same file may run on different threads.
  static std::atomic<unsigned> counter{0};
  auto tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode.value_or(0666));
  if (fd < 0) return make_error(os_error_text(errno));
  int err = 0;
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0 && !err) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  struct stat old {};
  if (mode) {
    // The mode asked for, whatever the process's mask took away.
    if (!err && ::fchmod(fd, *mode) != 0) err = errno;
  } else if (!err && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(fd, old.st_mode & 07777);  // an existing file keeps its permissions
  }
  // The data is flushed before the rename publishes it under the final name.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  // On any failure the temporary file is removed and the target is left as it was.
  if (err) {
    ::unlink(tmp.c_str());
    return make_error(os_error_text(err));
  }
  return ok_status();
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view content, mode_t mode) {
  if (auto made = make_private_dirs(path.parent_path()); !made) return made;
  return replace_file(path, content, mode);
}

}  // namespace vextral
