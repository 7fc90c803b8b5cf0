// Where a download goes and what happens once it is saved. Files land in the Downloads folder
// under their own name, never over an existing file. A saved file opens at once only when its
// type is one whose usual viewer runs nothing from the file (documents, pictures, sound, film);
// anything else (scripts, programs, office files with macros, web pages, calendar files that
// would import themselves) is shown in its folder, so the user decides whether to open it.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// A name in `dir` not yet taken, derived from `suggested` ("report.pdf", "report (1).pdf", ...).
// Path separators and leading dots are dropped from the suggestion first.
std::filesystem::path unique_download_path(const std::filesystem::path& dir, std::string_view suggested);

enum class download_followup { open, show_in_folder };

// `content_type` as the system determines it for the saved file (e.g. "application/pdf").
download_followup followup_for(std::string_view content_type);

}  // namespace velmora
