#include "cmds/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "utils/files/base64.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

// Reads a regular file of at most `max_bytes`. Opened without blocking, so that a named pipe or
// a device cannot hold the worker; anything but a regular file is refused. `opened` tells
// whether the failure came after the file was opened.
Result<std::string> read_regular(const std::string& file, std::size_t max_bytes, bool& opened) {
  opened = false;
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  opened = true;
  int err = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) err = errno;
  if (!err && S_ISDIR(st.st_mode)) err = EISDIR;
  if (!err && !S_ISREG(st.st_mode)) err = EINVAL;
  if (!err && static_cast<std::uint64_t>(st.st_size) > max_bytes) err = EFBIG;
  std::string data;
  if (!err) err = read_all_fd(fd, data);
  // A file that grew past the limit while it was read.
  if (!err && data.size() > max_bytes) err = EFBIG;
  ::close(fd);
  if (err)
    return make_error(err == EINVAL ? std::string("not a regular file") : os_error_text(err));
  return data;
}

// The file to write in the same folder as `target`, created here and nowhere else.
int create_sibling(const std::filesystem::path& target, std::filesystem::path& tmp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = target;
    tmp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

Result<std::string> read_file_string(const std::string& file) {
  bool opened = false;
  auto text = read_regular(file, kMaxPageFileBytes, opened);
  if (!text) return make_error(opened ? "failed to read file" : "failed to open file");
  if (!is_valid_utf8(*text)) return make_error("failed to read file");
  return text;
}

Result<std::string> read_file_dataurl(const std::string& file) {
  bool opened = false;
  auto bytes = read_regular(file, kMaxPageFileBytes, opened);
  if (!bytes) return bytes;
  return vec_to_dataurl(*bytes);
}

Status save_file_b64(const std::string& file, const std::string& b64) {
  auto bytes = base64_decode(b64);
  if (!bytes) return make_error("failed decode base64");
  // Written beside the target and renamed over it: a reader never sees half a file, a failed
  // write leaves the old one, and a symbolic link at the path is replaced rather than followed
  // into truncating the file it points to.
  const std::filesystem::path target(file);
  std::filesystem::path tmp;
  int fd = create_sibling(target, tmp);
  if (fd < 0) return make_error(os_error_text(errno));
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(fd, old.st_mode & 07777);  // an existing file keeps its permissions
  int err = write_all(fd, *bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return make_error(os_error_text(err));
  }
  return ok_status();
}

}  // namespace vextral
