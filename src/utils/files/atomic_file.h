// Files of the user's own: written whole through a temporary file and a rename, so that readers
// never see half of one, and private from the start (the settings hold the login token).
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string_view>

#include "utils/result.h"

namespace vextral {

// Writes `content` to `path` through a temporary file beside it, created with `mode` (0600
// unless said otherwise) so that no other user can read it at any moment; missing parent
// folders are created private (0700).
Status write_file_atomic(const std::filesystem::path& path, std::string_view content,
                         mode_t mode = 0600);

// Replaces `path` with `content` through a temporary file beside it and a rename: a reader never
// sees half a file, a failed write leaves the old one, and a symbolic link at the path is
// replaced rather than followed. The file gets `mode`; without one it is created 0666 before the
// process's mask, or keeps the permissions of the file it replaces. The folder must exist.
Status replace_file(const std::filesystem::path& path, std::string_view content,
                    std::optional<mode_t> mode);

// Creates the missing levels of `dir` with mode 0700.
Status make_private_dirs(const std::filesystem::path& dir);

// make_private_dirs, and an existing `dir` of ours that others can enter is closed to them.
Status secure_private_dir(const std::filesystem::path& dir);

}  // namespace vextral
