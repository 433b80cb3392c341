#include "utils/shell/atomic_file.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "utils/files/files.h"

namespace vextral {

Status write_file_atomic(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  auto tmp = path;
  // Unique per write: two saves of the same file may run on different threads.
  static std::atomic<unsigned> counter{0};
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return make_error(os_error_text(errno));
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  int err = errno;
  ok = (std::fflush(f) == 0) && ok;
  ok = (::fsync(::fileno(f)) == 0) && ok;
  std::fclose(f);
  if (!ok) {
    std::filesystem::remove(tmp, ec);
    return make_error(os_error_text(err ? err : EIO));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    std::filesystem::remove(tmp, ec);
    return make_error(os_error_text(err));
  }
  return ok_status();
}

}  // namespace vextral
