// The web view's permission requests, answered by the core's decision (lib/permissions.hpp).
#pragma once

#include "lib/permissions.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

namespace velmora::gtk {

// What a request asks for; a camera-and-microphone request is both kinds.
std::vector<permission_kind> permission_kinds_of(WebKitPermissionRequest* request);

// Allows the request when every kind it asks for is allowed, denies it otherwise. Every request
// is answered at once: none is left to WebKit's default, which would deny it too but later.
void answer_permission_request(WebKitPermissionRequest* request,
                               const std::function<permission_answer(permission_kind)>& decide);

}  // namespace velmora::gtk
