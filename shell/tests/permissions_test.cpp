// Which permission requests the window grants: camera and microphone to the application's own
// pages while the call view asks, notifications to those pages, nothing else to anyone.
#include "lib/permissions.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using k = permission_kind;
constexpr auto allow = permission_answer::allow;
constexpr auto deny = permission_answer::deny;

TEST(Permissions, CameraAndMicrophoneWhileTheCallViewAsksAndNotificationsOnlyForTheApp) {
  const struct {
    permission_kind kind;
    const char* page;
    bool call_view;
    permission_answer answer;
  } cases[] = {
      {k::camera, "velmora://app/", true, allow},
      {k::microphone, "velmora://app/", true, allow},
      {k::device_list, "velmora://app/", true, allow},
      {k::camera, "velmora://app/index.html#x", true, allow},
      // The call view is closed: nothing, not even the device names.
      {k::camera, "velmora://app/", false, deny},
      {k::microphone, "velmora://app/", false, deny},
      {k::device_list, "velmora://app/", false, deny},
      // Other pages of the window (the identity provider's during sign-in) and look-alikes.
      {k::camera, "http://127.0.0.1:8008/realms/velmora/protocol/openid-connect/auth", true, deny},
      {k::microphone, "https://id.example.nl/auth", true, deny},
      {k::camera, "velmora://app.evil/", true, deny},
      {k::camera, "velmora://app@evil/", true, deny},
      {k::camera, "blob:velmora://app/1b2c", true, deny},
      {k::camera, "about:blank", true, deny},
      {k::camera, "", true, deny},  // before the first page
      // Notifications: the application's pages, whether or not a call is open; nobody else.
      {k::notifications, "velmora://app/", false, allow},
      {k::notifications, "velmora://app/", true, allow},
      {k::notifications, "VELMORA://APP/?x=1#y", false, allow},
      {k::notifications, "velmora://app.evil/", false, deny},
      {k::notifications, "velmora://evil@app/", false, deny},
      {k::notifications, "http://127.0.0.1:8008/realms/velmora/protocol/openid-connect/auth", false, deny},
      {k::notifications, "about:blank", false, deny},
      {k::notifications, "", false, deny},
      // Everything else is refused, to the app as well.
      {k::screen_capture, "velmora://app/", true, deny},
      {k::geolocation, "velmora://app/", true, deny},
      {k::other, "velmora://app/", true, deny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_permission({c.kind, c.page, c.call_view}, "velmora://app"), c.answer)
        << name_of(c.kind) << " for " << c.page << (c.call_view ? " (call view open)" : "");
  }
}

TEST(Permissions, DevelopmentBuildsTrustTheDevelopmentServerOrigin) {
  EXPECT_EQ(decide_permission({k::camera, "http://localhost:5173/", true}, "http://localhost:5173"), allow);
  EXPECT_EQ(decide_permission({k::camera, "velmora://app/", true}, "http://localhost:5173"), deny);
}

}  // namespace
}  // namespace velmora
