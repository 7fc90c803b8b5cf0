/*
 * Translates a WebKit permission request into permission kinds and gives it a single combined
 * answer. The answering function asks the caller's decide function about each kind and allows the
 * request only if all of them were allowed.
 */
#include "platform/gtk/permissions.hpp"

#include <algorithm>

namespace velmora::gtk {

std::vector<permission_kind> permission_kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<permission_kind> kinds;
    // The three tests are independent, so a request for camera and microphone yields microphone,
    // then camera, and decide is asked in that order.
    if (webkit_user_media_permission_is_for_display_device(media)) kinds.push_back(permission_kind::screen_capture);
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(permission_kind::microphone);
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(permission_kind::camera);
    // An empty list would skip the decision loop and leave the request allowed, so a media request
    // that names none of these devices is decided as other.
    if (kinds.empty()) kinds.push_back(permission_kind::other);
    return kinds;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {permission_kind::device_list};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {permission_kind::notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {permission_kind::geolocation};
  return {permission_kind::other};
}

void answer_permission_request(WebKitPermissionRequest* request,
                               const std::function<permission_answer(permission_kind)>& decide) {
  const auto kinds = permission_kinds_of(request);
  // Every kind is decided (and logged), even after a refusal.
  bool allowed = true;
  // decide stands left of && so that it still runs once allowed is false. With the microphone
  // denied and the camera allowed, the result goes false, then true && false, and the request is
  // denied.
  for (const auto kind : kinds) allowed = decide(kind) == permission_answer::allow && allowed;
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace velmora::gtk
