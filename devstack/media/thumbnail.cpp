#include "media/thumbnail.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace devstack::media {
namespace {

// Refuse decompression bombs before decoding: the size comes from the header. Decoding up to
// this many pixels takes well under a second on the stack's one thread.
constexpr long long kMaxPixels = 32'000'000;
constexpr std::size_t kHeaderChunk = 4096;

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

const char* loader_for(std::string_view content_type) {
  if (content_type == "image/png") return "png";
  if (content_type == "image/jpeg") return "jpeg";
  if (content_type == "image/gif") return "gif";
  if (content_type == "image/bmp") return "bmp";
  if (content_type == "image/webp") return "webp";
  return nullptr;
}

GdkPixbufLoader* new_loader(const char* type) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  g_clear_error(&error);
  return loader;
}

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer out) {
  *static_cast<std::optional<ImageSize>*>(out) = ImageSize{width, height};
  // A size of zero tells the decoder to stop here: nothing is allocated or decoded.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

std::optional<ImageSize> image_size(std::string_view content_type, std::string_view bytes) {
  const char* type = loader_for(content_type);
  if (!type) return std::nullopt;
  GPtr<GdkPixbufLoader> loader(new_loader(type));
  if (!loader) return std::nullopt;
  std::optional<ImageSize> size;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &size);
  // Small pieces, so that a decoder that ignores the stop request gets no further than the
  // header's chunk before we stop feeding it.
  GError* error = nullptr;
  for (std::size_t at = 0; at < bytes.size() && !size; at += kHeaderChunk) {
    const auto piece = bytes.substr(at, kHeaderChunk);
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(piece.data()), piece.size(), &error)) break;
  }
  g_clear_error(&error);
  gdk_pixbuf_loader_close(loader.get(), &error);
  g_clear_error(&error);
  return size;
}

std::optional<Image> make_thumbnail(std::string_view content_type, std::string_view bytes, int width, int height,
                                    ThumbnailMethod method) {
  const char* type = loader_for(content_type);
  if (!type || width < 1 || height < 1) return std::nullopt;
  const auto declared = image_size(content_type, bytes);
  if (!declared || declared->width < 1 || declared->height < 1 ||
      static_cast<long long>(declared->width) * declared->height > kMaxPixels)
    return std::nullopt;
  GError* error = nullptr;
  GPtr<GdkPixbufLoader> loader(new_loader(type));
  if (!loader) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                               bytes.size(), &error);
  g_clear_error(&error);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  g_clear_error(&error);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !decoded) return std::nullopt;
  // Photos carry their rotation in EXIF; thumbnails should stand upright.
  GPtr<GdkPixbuf> source(gdk_pixbuf_apply_embedded_orientation(decoded));
  if (!source) return std::nullopt;

  const int w = gdk_pixbuf_get_width(source.get());
  const int h = gdk_pixbuf_get_height(source.get());
  const double sx = static_cast<double>(width) / w, sy = static_cast<double>(height) / h;
  const double factor = std::min(1.0, method == ThumbnailMethod::scale ? std::min(sx, sy) : std::max(sx, sy));
  const int sw = std::max(1, static_cast<int>(std::lround(w * factor)));
  const int sh = std::max(1, static_cast<int>(std::lround(h * factor)));
  GPtr<GdkPixbuf> result(gdk_pixbuf_scale_simple(source.get(), sw, sh, GDK_INTERP_BILINEAR));
  if (!result) return std::nullopt;
  if (method == ThumbnailMethod::crop && (sw > width || sh > height)) {
    const int cw = std::min(sw, width), ch = std::min(sh, height);
    result.reset(gdk_pixbuf_new_subpixbuf(result.get(), (sw - cw) / 2, (sh - ch) / 2, cw, ch));
    // The sub-pixbuf shares pixels with its parent; copy so the parent can go.
    result.reset(gdk_pixbuf_copy(result.get()));
  }

  const bool jpeg = content_type == "image/jpeg";
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved = jpeg ? gdk_pixbuf_save_to_buffer(result.get(), &buffer, &size, "jpeg", &error, "quality", "85",
                                                      nullptr)
                          : gdk_pixbuf_save_to_buffer(result.get(), &buffer, &size, "png", &error, nullptr);
  g_clear_error(&error);
  if (!saved) return std::nullopt;
  Image image{jpeg ? "image/jpeg" : "image/png", std::string(buffer, size)};
  g_free(buffer);
  return image;
}

}  // namespace devstack::media
