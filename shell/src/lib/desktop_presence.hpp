// How the window shows itself on the desktop beyond its own area: the launcher badge with the
// number of unread conversations. A pure decision; the platform backend carries it out. (Who may
// raise system notifications is a permission: lib/permissions.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The launcher entry update that docks read (Unity's LauncherEntry protocol): the count shows
// while it is above zero and is cleared at zero.
struct launcher_entry {
  std::string app_uri;  // "application://<desktop file id>.desktop"
  std::int64_t count = 0;
  bool count_visible = false;
};

launcher_entry launcher_update(std::string_view desktop_file_id, std::int64_t unread_conversations);

}  // namespace velmora
