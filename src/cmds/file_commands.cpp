#include "cmds/file_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "utils/files/base64.h"
#include "utils/files/files.h"

namespace vextral {

Result<std::string> read_file_string(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error("failed to open file");
  std::string text;
  int err = read_all_fd(fd, text);
  ::close(fd);
  if (err || !is_valid_utf8(text)) return make_error("failed to read file");
  return text;
}

Result<std::string> read_file_dataurl(const std::string& file) {
  auto bytes = read_file_raw(file);
  if (!bytes) return bytes;
  return vec_to_dataurl(*bytes);
}

Status save_file_b64(const std::string& file, const std::string& b64) {
  auto bytes = base64_decode(b64);
  if (!bytes) return make_error("failed decode base64");
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(os_error_text(errno));
  const char* p = bytes->data();
  std::size_t left = bytes->size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return make_error(os_error_text(err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace vextral
