#include "media/media.hpp"

#include "core/error.hpp"
#include "core/random.hpp"
#include "media/thumbnail.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace devstack::media {
namespace {

using core::Error;
using core::ErrorKind;
using core::json;
using core::Request;
using core::Response;

// A MIME type as "type/subtype" of token characters, lower-cased; anything else is
// stored as opaque bytes so that no header can be smuggled through it.
std::string clean_content_type(std::string_view header) {
  // Without a semicolon find gives npos and substr keeps the whole header. With one, the
  // parameters go: "Text/HTML ; charset=utf-8" ends up as "text/html".
  const auto semicolon = header.find(';');
  std::string type(header.substr(0, semicolon));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto slash = type.find('/');
  const auto token = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
  };
  // An empty header has no slash and falls back here, as do "/png" and "image/". A second slash is
  // not a token character, so "a/b/c" falls back too.
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size() ||
      !std::all_of(type.begin(), type.begin() + slash, token) ||
      !std::all_of(type.begin() + slash + 1, type.end(), token))
    return "application/octet-stream";
  return type;
}

// Types a browser may show in place; everything else is offered as a download, so a
// stored HTML or SVG file never runs as a page of this origin.
bool inline_safe(std::string_view type) {
  // The comparison is exact, which works because the stored type was already lower-cased and
  // stripped of parameters.
  static constexpr std::string_view kSafe[] = {"image/png",  "image/jpeg", "image/gif",  "image/webp", "image/bmp",
                                               "video/mp4",  "video/webm", "video/ogg",  "audio/mpeg", "audio/ogg",
                                               "audio/wav",  "audio/webm", "audio/mp4",  "audio/aac",  "text/plain"};
  return std::find(std::begin(kSafe), std::end(kSafe), type) != std::end(kSafe);
}

// RFC 6266 / 8187: a plain ASCII fallback plus the exact name percent-encoded.
std::string content_disposition(std::string_view type, std::string_view filename) {
  std::string header = inline_safe(type) ? "inline" : "attachment";
  if (filename.empty()) return header;
  std::string ascii;
  for (const char c : filename) {
    const auto u = static_cast<unsigned char>(c);
    // Replacement goes byte by byte, so a two-byte UTF-8 letter becomes two underscores. The exact
    // name survives only in the filename* part.
    ascii += (u < 0x20 || u >= 0x7F || c == '"' || c == '\\' || c == '/' || c == ';') ? '_' : c;
  }
  return header + "; filename=\"" + ascii + "\"; filename*=utf-8''" + core::percent_encode(filename);
}

int dimension(const Request& req, const char* name) {
  const auto text = req.query_param(name);
  int value = 0;
  if (!text) throw Error(ErrorKind::bad_request, std::string("Missing parameter: ") + name);
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars stops at the first non-digit, so the end pointer check is what rejects "12px".
  // Overflow is reported through ec, and the accepted range is 1 to 4096.
  if (ec != std::errc() || ptr != text->data() + text->size() || value < 1 || value > 4096)
    throw Error(ErrorKind::bad_request, std::string("Invalid parameter: ") + name);
  return value;
}

struct Stored {
  std::string content_type;
  std::string filename;
  std::string bytes;
};

// A foreign server name and an unknown id raise the same error, so callers cannot tell the two
// apart.
Stored load(core::Stack& stack, const Request& req) {
  // Media ids are looked up, never used as paths; another server's media is not held here.
  if (req.param("serverName") != stack.settings().server_name) throw Error(ErrorKind::not_found, "Media not found");
  auto q = stack.db().query("SELECT content_type, filename, data FROM media WHERE id = ?");
  q.bind(req.param("mediaId"));
  if (!q.step()) throw Error(ErrorKind::not_found, "Media not found");
  // The blob pointer belongs to the statement and dies with it, so the bytes are copied out before
  // returning. The explicit length keeps embedded zero bytes.
  const auto blob = q.col(2);
  return Stored{q.col(0).getString(), q.col(1).getString(),
                std::string(static_cast<const char*>(blob.getBlob()), static_cast<std::size_t>(blob.getBytes()))};
}

Response media_response(std::string bytes, const std::string& type, const std::string& filename) {
  auto r = Response::text(std::move(bytes), type);
  // The disposition depends on the type, while the sandbox policy and nosniff apply to every
  // answer. Marking the answer immutable fits because nothing here updates a stored row; an edit
  // feature would have to change that header.
  r.header("Content-Disposition", content_disposition(type, filename))
      .header("Content-Security-Policy",
              "sandbox; default-src 'none'; script-src 'none'; style-src 'unsafe-inline'; media-src 'self'; "
              "object-src 'self'")
      .header("X-Content-Type-Options", "nosniff")
      .header("Cross-Origin-Resource-Policy", "cross-origin")
      .header("Cache-Control", "private, max-age=86400, immutable");
  return r;
}

/// POST /_matrix/media/v3/upload
Response upload(core::Stack& stack, const Request& req) {
  const auto id = core::random_token(24);
  const auto type = clean_content_type(req.header("Content-Type"));
  const auto filename = req.query_param("filename").value_or("");
  auto insert = stack.db().query(
      "INSERT INTO media (id, owner, content_type, filename, size, created_ms, data) VALUES (?,?,?,?,?,?,?)");
  // This fills the first six placeholders; the seventh is bound on its own with pointer and length
  // so the body is stored as a blob. The route's body limit keeps the size well within int.
  insert.bind(id, req.user().user_id, type, filename, static_cast<std::int64_t>(req.body.size()),
              stack.clock().now_ms());
  insert.statement().bind(7, req.body.data(), static_cast<int>(req.body.size()));
  insert.exec();
  return Response::json({{"content_uri", "mxc://" + stack.settings().server_name + "/" + id}});
}

/// GET /_matrix/client/v1/media/thumbnail/{serverName}/{mediaId}
Response thumbnail(core::Stack& stack, const Request& req) {
  // Parameters are checked before the lookup, so a malformed request gets a bad_request error even
  // when the media does not exist.
  const int width = dimension(req, "width");
  const int height = dimension(req, "height");
  const auto method_text = req.query_param("method").value_or("scale");
  if (method_text != "scale" && method_text != "crop") throw Error(ErrorKind::bad_request, "Invalid parameter: method");
  const auto stored = load(stack, req);
  const auto image = make_thumbnail(stored.content_type, stored.bytes, width, height,
                                    method_text == "crop" ? ThumbnailMethod::crop : ThumbnailMethod::scale);
  // An empty result covers types without a decoder, damaged data and images that declare too many
  // pixels.
  if (!image) throw Error(ErrorKind::not_found, "Cannot generate a thumbnail for this media");
  // The type comes from the generated image, not the upload: a GIF, for example, yields a PNG
  // thumbnail.
  return media_response(image->bytes, image->content_type, "thumbnail");
}

}  // namespace

// The filename column holds an empty string, not NULL, when the upload named none, and size
// repeats the length of data.
void add_schema(core::Schema& schema) {
  schema.add("media", 1, R"(
    CREATE TABLE media (
      id TEXT PRIMARY KEY,
      owner TEXT NOT NULL,
      content_type TEXT NOT NULL,
      filename TEXT NOT NULL,
      size INTEGER NOT NULL,
      created_ms INTEGER NOT NULL,
      data BLOB NOT NULL);
  )");
}

// The handlers capture the stack by reference, so it must live as long as they can be called.
void add_routes(core::Stack& stack) {
  auto& router = stack.router();
  const core::RouteOptions authed{.auth = core::Auth::matrix, .body = core::Body::none, .family = core::Family::matrix};
  // Copying the shared options keeps the Matrix authentication; only the body handling and its
  // limit differ for uploads.
  auto upload_options = authed;
  upload_options.body = core::Body::raw;
  upload_options.max_body = kUploadLimit;

  router.post("/_matrix/media/v3/upload", upload_options,
              [&stack](Request& req) -> core::Reply { return upload(stack, req); });

  /// GET /_matrix/client/v1/media/download/{serverName}/{mediaId}[/{fileName}]
  const auto download = [&stack](Request& req) -> core::Reply {
    auto stored = load(stack, req);
    // One handler serves both download routes, and fileName is a parameter only of the longer one.
    // When present it replaces the stored name for this answer only.
    const auto name = req.params.count("fileName") ? req.param("fileName") : stored.filename;
    return media_response(std::move(stored.bytes), stored.content_type, name);
  };
  router.get("/_matrix/client/v1/media/download/{serverName}/{mediaId}", authed, download);
  router.get("/_matrix/client/v1/media/download/{serverName}/{mediaId}/{fileName}", authed, download);
  router.get("/_matrix/client/v1/media/thumbnail/{serverName}/{mediaId}", authed,
             [&stack](Request& req) -> core::Reply { return thumbnail(stack, req); });

  /// GET /_matrix/client/v1/media/config
  const auto config = [](Request&) -> core::Reply {
    // Clients are told the same constant that the upload route enforces, so the two cannot drift
    // apart.
    return Response::json({{"m.upload.size", static_cast<std::int64_t>(kUploadLimit)}});
  };
  router.get("/_matrix/client/v1/media/config", authed, config);
  router.get("/_matrix/media/v3/config", authed, config);
}

void seed_demo(core::Stack&) {}

}  // namespace devstack::media
