// Image thumbnails with gdk-pixbuf.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devstack::media {

enum class ThumbnailMethod { scale, crop };

struct Image {
  std::string content_type;
  std::string bytes;
};

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The dimensions an image's header declares, read without decoding any pixels; nothing when
// the bytes are not an image of that type.
std::optional<ImageSize> image_size(std::string_view content_type, std::string_view bytes);

// "scale": fit inside width x height, keeping the aspect ratio. "crop": fill
// width x height and cut the overflow evenly. Never enlarges. Only raster formats
// are decoded (the loader is chosen by content type, never sniffed, so an SVG or
// anything else does not reach a decoder it did not ask for). Nothing when the
// bytes are not a decodable image of that type or declare more than 32 million pixels
// (refused from the header, before any decoding).
std::optional<Image> make_thumbnail(std::string_view content_type, std::string_view bytes, int width, int height,
                                    ThumbnailMethod method);

}  // namespace devstack::media
