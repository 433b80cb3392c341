#include "cmds/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "utils/files/atomic_file.h"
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
  // Atomic, and a symbolic link at the path is replaced rather than followed into truncating
  // the file it points to.
  return replace_file(file, *bytes, std::nullopt);
}

}  // namespace vextral
