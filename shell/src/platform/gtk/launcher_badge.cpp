/*
 * Turns a launcher entry into a D-Bus signal on the session bus. The first call connects and keeps
 * the result, a connection or null, for the life of the process, and later calls reuse it. Each
 * call then packs the count and its visibility into a property map and emits it, logging a failure
 * instead of returning it.
 */
#include "platform/gtk/launcher_badge.hpp"

#include "lib/log.hpp"

#include <gio/gio.h>

namespace velmora::gtk {
namespace {

// Any object path will do for the protocol; this one names the sender.
constexpr const char* object_path = "/com/canonical/unity/launcherentry/velmora";

// The static initialiser runs once, so a failed connection is not tried again by later calls.
GDBusConnection* session_bus() {
  static GDBusConnection* bus = [] {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
      spdlog::warn("no session bus, the launcher badge stays off: {}", error->message);
      g_error_free(error);
    }
    return connection;
  }();
  return bus;
}

}  // namespace

void publish_launcher_entry(const launcher_entry& entry) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(entry.count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(entry.count_visible));
  GError* error = nullptr;
  // Building the tuple consumes the builder and the emit call takes the floating result, so
  // neither path has a variant to free. The null destination broadcasts the signal.
  if (!g_dbus_connection_emit_signal(bus, nullptr, object_path, "com.canonical.Unity.LauncherEntry", "Update",
                                     g_variant_new("(sa{sv})", entry.app_uri.c_str(), &properties), &error)) {
    spdlog::warn("the launcher badge update failed: {}", error->message);
    g_error_free(error);
  }
}

}  // namespace velmora::gtk
