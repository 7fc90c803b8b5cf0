// The messages the front end's own pages post to the shell (window.webkit.messageHandlers.*).
// They live in the pages' world, so any page of the window can post; the core therefore accepts
// them only from the application origin.
#pragma once

#include "lib/web_process_recovery.hpp"

#include <webkit2/webkit2.h>

#include <functional>

namespace velmora::gtk {

// "callView": true while the call view is open and may ask for camera and microphone.
void listen_for_call_view(WebKitUserContentManager* content, std::function<void(bool)> on_message);

// "failurePage": { title, message, action } in the user's language.
void listen_for_failure_page_texts(WebKitUserContentManager* content,
                                   std::function<void(failure_page_texts)> on_message);

}  // namespace velmora::gtk
