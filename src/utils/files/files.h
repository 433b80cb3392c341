// File routines shared by the host and the file commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/files/os_error.h"
#include "utils/result.h"

namespace vextral {

struct AppContext;

// The application data folder joined with `name`.
std::filesystem::path resolve_app_file(const std::string& name, const AppContext& app);

// Reads a whole file as UTF-8 text; error: the system error text.
Result<std::string> read_file(const std::filesystem::path& path);
// Reads a whole file as bytes (no UTF-8 check); error: the system error text.
Result<std::string> read_file_raw(const std::filesystem::path& path);

// Reads everything from an open descriptor into `out`; 0 or the errno of the failed read.
int read_all_fd(int fd, std::string& out);

// "data:" + sniffed media type + ";base64," + standard Base64.
std::string vec_to_dataurl(std::string_view bytes);

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace vextral
