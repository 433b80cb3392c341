// The tray's "Select file": the payload of "vextral://choose_file" for a picked file.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace vextral {

inline constexpr const char* kChooseFileEvent = "vextral://choose_file";

// Extensions the open-file dialog admits (one filter named "*").
inline constexpr const char* kChooseFileExtensions[] = {"jpg", "jpeg", "png", "gif", "bmp", "svg"};

// {file_path, data_url} of the file; nothing when it cannot be read or is empty.
std::optional<nlohmann::json> choose_file_payload(const std::filesystem::path& file);

}  // namespace vextral
