// The generated context: everything the shell is told at start, fixed at build time.
#pragma once

#include "lib/csp.hpp"
#include "lib/navigation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct identity {
  std::string product_name = "Velmora";
  std::string version = "0.1.0";
  std::string identifier = "eu.ostrel.velmora";  // also the GTK application id and desktop-file name
  std::string package_name = "velmora-desktop";
  std::string description = "Velmora — Veilig communiceren voor de overheid";
  std::string authors;  // build setting, never shown
};

enum class theme { follow_system, light, dark };

struct window_config {
  std::string label = "main";
  std::string url = "index.html";  // document of the asset table, or the development server
  std::string title = "Velmora — Veilig communiceren";
  int width = 1280, height = 800;
  int min_width = 800, min_height = 600;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool visible = true, focused = true, focusable = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool skip_taskbar = false, content_protected = false;
  theme color_theme = theme::follow_system;
  // Files dropped from outside reach the page as drop events (the conversation pane's drop zone
  // relies on them); the shell keeps no drop handler of its own.
  bool native_drop_handler = false;
};

// What the page may ask the shell to do. The opener's right to hand "mailto:", "tel:", "http:"
// and "https:" addresses to the system is granted to the main window: people expect links and
// offered files to open.
struct permission_set {
  std::vector<std::string> open_url_schemes = {"mailto", "tel", "http", "https"};
};

// The default window icon, kept decoded: 32 x 32 RGBA = 4,096 bytes.
struct window_icon {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct deployment {
  std::string app_origin;  // e.g. "velmora://app"
  std::string dev_url;     // development builds only; empty in release builds
  std::string idp_url, backend_url, homeserver_url, media_url;
};

struct context {
  identity id;
  window_config window;
  permission_set permissions;
  window_icon icon;
  deployment settings;
  navigation_rules rules;
  std::string content_security_policy;
};

// Fixed when the program is built (lib/build_settings.cpp).
extern const deployment build_settings;
extern const char* const build_authors;

// Decodes a PNG into RGBA; throws std::runtime_error when the bytes are not a PNG.
window_icon decode_png_icon(const std::uint8_t* png, std::size_t size);

// Builds the context from the build settings, the embedded icon and the asset table.
// Throws std::runtime_error when something of it is unusable.
context make_context();

}  // namespace velmora
