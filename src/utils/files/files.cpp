/*
 * Reads whole files into strings, optionally requiring UTF-8, and builds Base64 data URLs from
 * bytes. read_file and read_file_raw both go through read_whole, which opens the path, drains it
 * with read_all_fd and closes the descriptor before any errno becomes the system error text.
 * read_file then checks the bytes with is_valid_utf8.
 */
#include "utils/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "states/app_context.h"
#include "utils/files/base64.h"
#include "utils/files/media_type.h"
#include "utils/files/paths.h"

namespace vextral {

std::filesystem::path resolve_app_file(const std::string& name, const AppContext& app) {
  return app.data_dir / name;
}

int read_all_fd(int fd, std::string& out) {
  struct stat st {};
  // Only a regular file with a positive size gets a reservation; pipes and empty or special files
  // grow the string as they are read.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      // A read interrupted by a signal is retried; any other failure returns its errno and leaves
      // the bytes read so far in out.
      if (errno == EINTR) continue;
      return errno;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

namespace {

Result<std::string> read_whole(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  std::string data;
  int err = read_all_fd(fd, data);
  ::close(fd);
  if (err) return make_error(os_error_text(err));
  return data;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  auto data = read_whole(path);
  if (!data) return data;
  if (!is_valid_utf8(*data)) return make_error("stream did not contain valid UTF-8");
  return data;
}

Result<std::string> read_file_raw(const std::filesystem::path& path) {
  return read_whole(path);
}

std::string vec_to_dataurl(std::string_view bytes) {
  std::string_view type = sniff_media_type(bytes);
  std::string url;
  // Exact capacity: 5 for "data:", the type, 8 for ";base64," and 4 characters per started 3-byte
  // group, so 10 bytes add 16.
  url.reserve(5 + type.size() + 8 + 4 * ((bytes.size() + 2) / 3));
  url.append("data:").append(type).append(";base64,");
  base64_encode_append(url, bytes);
  return url;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte whose sequence would run past the end fails, e.g. a lone 0xE2 as the last byte.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

}  // namespace vextral
