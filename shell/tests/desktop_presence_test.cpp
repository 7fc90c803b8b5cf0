/*
 * Checks how an unread total becomes a launcher entry: the count, its visibility and the address
 * built from the application id.
 */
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
  // A negative total is treated as zero: -2 gives a hidden count of 0.
  for (const auto& [unread, count, visible] : {item{3, 3, true}, item{0, 0, false}, item{-2, 0, false}}) {
    const auto entry = launcher_update("eu.ostrel.velmora", unread);
    EXPECT_EQ(entry.app_uri, "application://eu.ostrel.velmora.desktop");
    EXPECT_EQ(entry.count, count) << unread;
    EXPECT_EQ(entry.count_visible, visible) << unread;
  }
}

}  // namespace
}  // namespace velmora
