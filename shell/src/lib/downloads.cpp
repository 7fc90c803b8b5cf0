/*
 * Picks a free file name for a download and decides, by content type, whether the saved file is
 * opened or only shown in its folder. The name is cut down to its last path component before it is
 * joined to the directory, so the suggestion cannot choose another folder.
 */
#include "lib/downloads.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace velmora {

std::filesystem::path unique_download_path(const std::filesystem::path& dir, std::string_view suggested) {
  std::string name(suggested);
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  // For a name of only dots and spaces the search gives npos, which erases it all; the fallback
  // name below then applies.
  name.erase(0, name.find_first_not_of(". "));
  std::erase_if(name, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  if (name.empty()) name = "download";

  const std::filesystem::path base(name);
  // Only the last extension is split off: "a.tar.gz" becomes "a.tar (1).gz".
  const std::string stem = base.stem().string(), ext = base.extension().string();
  std::filesystem::path candidate = dir / name;
  // exists() follows links and is false for a dangling one, so links are tested separately to
  // count those names as taken.
  for (int n = 1; std::filesystem::exists(candidate) || std::filesystem::is_symlink(candidate); ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
  }
  return candidate;
}

download_followup followup_for(std::string_view content_type) {
  // Exact types: "image/svg+xml" is a picture that can carry script, so images are listed one by one.
  static constexpr std::array<std::string_view, 7> safe = {
      "application/pdf", "image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "text/plain"};
  // The whole string must match: "text/plain; charset=utf-8" is shown in its folder.
  if (std::find(safe.begin(), safe.end(), content_type) != safe.end()) return download_followup::open;
  if (content_type.starts_with("audio/") || content_type.starts_with("video/")) return download_followup::open;
  return download_followup::show_in_folder;
}

}  // namespace velmora
