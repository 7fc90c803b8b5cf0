#include "media/thumbnail.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace devstack::media {
namespace {

constexpr long long kMaxPixels = 64LL * 1024 * 1024;  // refuse decompression bombs before decoding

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

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer too_large) {
  if (static_cast<long long>(width) * height > kMaxPixels) {
    *static_cast<bool*>(too_large) = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

}  // namespace

std::optional<Image> make_thumbnail(std::string_view content_type, std::string_view bytes, int width, int height,
                                    ThumbnailMethod method) {
  const char* type = loader_for(content_type);
  if (!type || width < 1 || height < 1) return std::nullopt;
  GError* error = nullptr;
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, &error));
  if (!loader) {
    g_clear_error(&error);
    return std::nullopt;
  }
  bool too_large = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &too_large);
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                               bytes.size(), &error);
  g_clear_error(&error);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  g_clear_error(&error);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !decoded || too_large) return std::nullopt;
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
