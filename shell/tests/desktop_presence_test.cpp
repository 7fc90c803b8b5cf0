#include "lib/desktop_presence.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LauncherUpdate, ShowsTheCountAboveZeroAndClearsItAtZero) {
  struct item {
    std::int64_t unread;
    std::int64_t count;
    bool visible;
  };
  for (const auto& [unread, count, visible] : {item{3, 3, true}, item{0, 0, false}, item{-2, 0, false}}) {
    const auto entry = launcher_update("eu.ostrel.velmora", unread);
    EXPECT_EQ(entry.app_uri, "application://eu.ostrel.velmora.desktop");
    EXPECT_EQ(entry.count, count) << unread;
    EXPECT_EQ(entry.count_visible, visible) << unread;
  }
}

TEST(NotificationsAllowed, OnlyTheApplicationOrigin) {
  struct item {
    const char* page;
    bool allowed;
  };
  for (const auto& [page, allowed] : {
           item{"velmora://app/index.html", true},
           item{"velmora://app/", true},
           item{"VELMORA://APP/?x=1#y", true},
           item{"velmora://app.evil/", false},
           item{"velmora://evil@app/", false},
           item{"http://127.0.0.1:8008/realms/velmora/protocol/openid-connect/auth", false},
           item{"about:blank", false},
           item{"", false},
       }) {
    EXPECT_EQ(notifications_allowed(page, "velmora://app"), allowed) << page;
  }
}

}  // namespace
}  // namespace velmora
