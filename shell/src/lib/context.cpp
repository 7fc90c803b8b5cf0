/*
 * Assembles the start-up context from the build settings, the embedded icon and the asset table,
 * and throws as soon as one of them is unusable. The application origin is checked first, because
 * the window address, the navigation rules and the icon step all come after it. An empty
 * development URL selects the embedded front end; otherwise the window and the navigation rules
 * both follow the development server.
 */
#include "lib/context.hpp"

#include "lib/asset_table.hpp"
#include "lib/embedded_icon.hpp"

#include <png.h>

#include <stdexcept>

namespace velmora {

window_icon decode_png_icon(const std::uint8_t* png, std::size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png, size)) {
    throw std::runtime_error(std::string("window icon: ") + image.message);
  }
  // Setting the format between the two read calls makes libpng convert any PNG to four bytes per
  // pixel. PNG_IMAGE_SIZE depends on it too, so the buffer can only be sized afterwards.
  image.format = PNG_FORMAT_RGBA;
  window_icon icon;
  icon.width = static_cast<int>(image.width);
  icon.height = static_cast<int>(image.height);
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("window icon: " + message);
  }
  return icon;
}

context make_context() {
  context ctx;
  ctx.id.authors = build_authors;
  ctx.settings = build_settings;
  const auto app = parse_origin(ctx.settings.app_origin);
  if (!app) throw std::runtime_error("application origin is not an origin: " + ctx.settings.app_origin);
  // The front end is served through a scheme of the shell's own; the web view's built-in
  // schemes cannot be taken over.
  for (const char* builtin : {"http", "https", "ws", "wss", "file", "data", "blob", "about", "javascript"}) {
    if (app->scheme == builtin) {
      throw std::runtime_error("application origin needs a scheme of its own, not " + app->scheme);
    }
  }

  if (ctx.settings.dev_url.empty()) {
    // Fails at start instead of opening a window on a missing page.
    if (!assets::find("/index.html")) throw std::runtime_error("asset table has no /index.html");
    ctx.window.url = ctx.settings.app_origin + "/";
    ctx.rules.app_origin = ctx.settings.app_origin;
  } else {
    ctx.window.url = ctx.settings.dev_url;
    // If the URL does not parse, the empty origin's text is "://", which parse_origin rejects in
    // turn, so no address counts as the application's.
    ctx.rules.app_origin = parse_origin(ctx.settings.dev_url).value_or(origin{}).text();
  }
  ctx.rules.idp_url = ctx.settings.idp_url;
  ctx.content_security_policy = content_security_policy(
      {ctx.settings.idp_url, ctx.settings.backend_url, ctx.settings.homeserver_url, ctx.settings.media_url});

  ctx.icon = decode_png_icon(embedded_icon_png, embedded_icon_png_size);
  // 32 x 32 pixels at 4 bytes each make 4096.
  if (ctx.icon.width != 32 || ctx.icon.height != 32 || ctx.icon.rgba.size() != 4096) {
    throw std::runtime_error("window icon is not 32 x 32 pixels");
  }
  return ctx;
}

}  // namespace velmora
