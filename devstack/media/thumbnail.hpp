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

// "scale": fit inside width x height, keeping the aspect ratio. "crop": fill
// width x height and cut the overflow evenly. Never enlarges. Only raster formats
// are decoded (the loader is chosen by content type, never sniffed, so an SVG or
// anything else does not reach a decoder it did not ask for). Nothing when the
// bytes are not a decodable image of that type or are unreasonably large.
std::optional<Image> make_thumbnail(std::string_view content_type, std::string_view bytes, int width, int height,
                                    ThumbnailMethod method);

}  // namespace devstack::media
