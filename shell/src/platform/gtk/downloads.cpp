/*
 * Asks GIO for a file's content type and converts it to a MIME type, with a generic binary type as
 * the fallback.
 */
#include "platform/gtk/downloads.hpp"

#include <gio/gio.h>

#include <memory>

namespace velmora::gtk {

std::string content_type_of(const std::filesystem::path& path) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), g_object_unref);
  std::unique_ptr<GFileInfo, decltype(&g_object_unref)> info(
      g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr),
      g_object_unref);
  // info is null when the query fails, for example for a missing file; type belongs to info and is
  // not freed here.
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (!type) return "application/octet-stream";
  std::unique_ptr<char, decltype(&g_free)> mime(g_content_type_get_mime_type(type), g_free);
  return mime ? mime.get() : "application/octet-stream";
}

}  // namespace velmora::gtk
