// Finds the asset answering a request path of the application origin and decompresses it.
#pragma once

#include "lib/asset_table.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct resolved_asset {
  std::string key;         // table key that answered, e.g. "/index.html"
  std::string media_type;  // e.g. "text/javascript"
  std::string body;        // decompressed bytes
};

enum class resolve_error { not_found, corrupt };

// Receives one line per fallback step (debug level) and per failure (error level).
struct resolve_log {
  std::function<void(std::string_view)> debug = [](std::string_view) {};
  std::function<void(std::string_view)> error = [](std::string_view) {};
};

// Media type of a table key, by extension; "application/octet-stream" when unknown.
std::string_view media_type_for(std::string_view key) noexcept;

// Whether the media type is text that is served with "; charset=utf-8".
bool is_text_media_type(std::string_view media_type) noexcept;

// Percent-decodes a path. Malformed escapes ("%", "%4", "%zz") and escapes decoding to NUL yield
// nullopt: such a path names nothing in the table.
std::optional<std::string> percent_decode(std::string_view path);

// The table key a request path resolves to, trying the path, path + ".html",
// path + "/index.html" and finally "/index.html". Only table keys are ever consulted, so no
// path (traversal, bad escapes) reaches anything outside the table.
std::optional<std::string_view> resolve_key(std::string_view request_path, const resolve_log& log = {});

// Decompresses one entry into exactly its recorded size.
std::optional<std::string> decompress(const assets::entry& entry);

// resolve_key + decompress + media type.
std::optional<resolved_asset> resolve(std::string_view request_path, resolve_error* why = nullptr,
                                      const resolve_log& log = {});

}  // namespace velmora
