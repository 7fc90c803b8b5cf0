/*
 * Turns a request path into a body and a media type by looking it up in a table of
 * Brotli-compressed assets. resolve() drives the steps: resolve_key() decodes the path and picks a
 * table key, decompress() unpacks that entry, and media_type_for() derives the type from the key
 * that answered, not from the path requested. No state is kept between calls, and resolve()
 * reports a failure as nullopt, with the cause in an optional out parameter.
 */
#include "lib/resolver.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace velmora {

std::string_view media_type_for(std::string_view key) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},  // ES modules need a JavaScript type or WebKit refuses them
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".wasm", "application/wasm"},  // required for streaming WebAssembly compilation
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".map", "application/json"},
  }};
  const auto slash = key.rfind('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  for (const auto& [ext, type] : types) {
    // The strict size check leaves a name that is only an extension untyped: "/app.js" gives
    // text/javascript, but "/.js" gives application/octet-stream. Matching is case-sensitive.
    if (name.size() > ext.size() && name.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

bool is_text_media_type(std::string_view media_type) noexcept {
  return media_type.starts_with("text/") || media_type == "application/json" ||
         media_type == "application/manifest+json" || media_type == "image/svg+xml";
}

namespace {
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    // An escape needs two characters after the percent sign: in "%4", i + 2 equals the size 2 and
    // the path is rejected, while "%41" passes and yields 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= path.size()) return std::nullopt;
    const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Skips both digits, so decoded output is not decoded a second time: "%2541" becomes "%41",
    // not "A".
    i += 2;
  }
  return out;
}

std::optional<std::string_view> resolve_key(std::string_view request_path, const resolve_log& log) {
  std::string_view trimmed = request_path;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const auto decoded = percent_decode(trimmed);

  std::string path;
  if (!decoded) {
    log.debug("asset: malformed escape in " + std::string(request_path) + ", trying /index.html");
  } else {
    // "/" has been trimmed to an empty string and becomes "/index.html"; "/docs/" becomes "/docs",
    // followed by "/docs.html" and "/docs/index.html".
    path = decoded->empty() ? "index.html" : *decoded;
    if (!path.starts_with('/')) path.insert(0, 1, '/');
    const std::string candidates[] = {path, path + ".html", path + "/index.html"};
    for (size_t i = 0; i < std::size(candidates); ++i) {
      if (const auto* hit = assets::find(candidates[i])) return hit->key;
      const std::string next = i + 1 < std::size(candidates) ? candidates[i + 1] : "/index.html";
      log.debug("asset: " + candidates[i] + " not found, trying " + next);
    }
  }
  if (const auto* index = assets::find("/index.html")) return index->key;
  log.error("asset: no entry answers " + std::string(request_path));
  return std::nullopt;
}

std::optional<std::string> decompress(const assets::entry& entry) {
  std::string out(entry.size, '\0');
  size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(entry.stored_size, entry.data, &out_size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // The decoder fails when the data does not fit the buffer; the size comparison catches a stream
  // that ends with fewer bytes than recorded.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size) return std::nullopt;
  return out;
}

std::optional<resolved_asset> resolve(std::string_view request_path, resolve_error* why, const resolve_log& log) {
  const auto key = resolve_key(request_path, log);
  if (!key) {
    if (why) *why = resolve_error::not_found;
    return std::nullopt;
  }
  const auto* entry = assets::find(*key);
  // entry is not null here, because resolve_key() only returns the key of an entry that find() has
  // just returned.
  auto body = decompress(*entry);
  if (!body) {
    log.error("asset: corrupt Brotli stream for " + std::string(*key));
    if (why) *why = resolve_error::corrupt;
    return std::nullopt;
  }
  return resolved_asset{std::string(*key), std::string(media_type_for(*key)), std::move(*body)};
}

}  // namespace velmora
