// What the system makes of a saved download.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::gtk {

// The content type GIO assigns to the file (the one its default handler is chosen by), as a
// MIME type; "application/octet-stream" when it cannot tell.
std::string content_type_of(const std::filesystem::path& path);

}  // namespace velmora::gtk
