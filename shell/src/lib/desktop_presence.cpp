#include "lib/desktop_presence.hpp"

#include "lib/navigation.hpp"

#include <algorithm>

namespace velmora {

launcher_entry launcher_update(std::string_view desktop_file_id, std::int64_t unread_conversations) {
  const auto count = std::max<std::int64_t>(0, unread_conversations);
  return {"application://" + std::string(desktop_file_id) + ".desktop", count, count > 0};
}

bool notifications_allowed(std::string_view page_uri, std::string_view app_origin) {
  const auto page = parse_origin(page_uri);
  const auto app = parse_origin(app_origin);
  return page && app && page->text() == app->text();
}

}  // namespace velmora
