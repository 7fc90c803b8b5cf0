// Which of the page's permission requests the window grants. One pure decision, so that every
// kind of request is answered by the same table and the table can be tested without a web view:
// camera and microphone (and the device list that names them) go to the application's own
// pages, and only while the call view is open and asking; system notifications go to the
// application's own pages; everything else is refused.
// A new kind of request is one enumerator here and one case in decide_permission().
#pragma once

#include <string_view>

namespace velmora {

enum class permission_kind {
  microphone,
  camera,
  device_list,     // names of the cameras and microphones, for the call's device menus
  screen_capture,  // the call views offer no screen sharing
  notifications,
  geolocation,
  other,           // anything the web view asks that has no kind of its own here
};

enum class permission_answer { allow, deny };

struct permission_request {
  permission_kind kind;
  std::string_view page_uri;    // the address of the page that asks
  bool call_view_asking;        // the front end has reported its call view open
};

// "camera", "microphone", ... for the log.
std::string_view name_of(permission_kind kind);

// `app_origin` is the origin the front end is served from ("velmora://app", or the development
// server's origin in development builds).
permission_answer decide_permission(const permission_request& request, std::string_view app_origin);

}  // namespace velmora
