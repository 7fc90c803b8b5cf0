/*
 * Turns an unread count into a launcher badge update; negative counts are raised to zero, so -3
 * gives a hidden badge with count 0.
 */
#include "lib/desktop_presence.hpp"

#include <algorithm>

namespace velmora {

launcher_entry launcher_update(std::string_view desktop_file_id, std::int64_t unread_conversations) {
  const auto count = std::max<std::int64_t>(0, unread_conversations);
  return {"application://" + std::string(desktop_file_id) + ".desktop", count, count > 0};
}

}  // namespace velmora
