// The launcher badge on Linux: the LauncherEntry "Update" signal on the session bus, which GNOME's
// docks and KDE's task manager read.
#pragma once

#include "lib/desktop_presence.hpp"

namespace velmora::gtk {

// Emits the update; without a session bus it does nothing (logged once).
void publish_launcher_entry(const launcher_entry& entry);

}  // namespace velmora::gtk
