/*
 * Answers the page's permission requests from two facts: whether the asking page belongs to the
 * application origin, and whether the call view is asking. The origin test comes first and uses
 * the same address comparison as navigation, so a foreign page is denied whatever it requests.
 */
#include "lib/permissions.hpp"

#include "lib/navigation.hpp"

namespace velmora {

std::string_view name_of(permission_kind kind) {
  switch (kind) {
    case permission_kind::microphone: return "microphone";
    case permission_kind::camera: return "camera";
    case permission_kind::device_list: return "device list";
    case permission_kind::screen_capture: return "screen capture";
    case permission_kind::notifications: return "notifications";
    case permission_kind::geolocation: return "location";
    case permission_kind::other: return "other";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new kind is not handled.
  return "other";
}

permission_answer decide_permission(const permission_request& request, std::string_view app_origin) {
  // The identity provider's pages share the window during sign-in; they get nothing.
  const bool from_app = navigation_rules{std::string(app_origin), {}}.is_app_address(request.page_uri);
  // An address that does not parse, on either side, also ends here, since is_app_address needs
  // both.
  if (!from_app) return permission_answer::deny;
  switch (request.kind) {
    case permission_kind::microphone:
    case permission_kind::camera:
    case permission_kind::device_list:
      // The device list follows the same flag as the devices, so names are not given out without a
      // call.
      return request.call_view_asking ? permission_answer::allow : permission_answer::deny;
    case permission_kind::notifications:
      return permission_answer::allow;
    case permission_kind::screen_capture:
    case permission_kind::geolocation:
    case permission_kind::other:
      return permission_answer::deny;
  }
  return permission_answer::deny;
}

}  // namespace velmora
