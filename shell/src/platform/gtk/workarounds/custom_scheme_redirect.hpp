#pragma once

#include <webkit2/webkit2.h>

namespace velmora::gtk {

// WebKit refuses an HTTP redirect from a network page to a custom scheme ("velmora://app/..."),
// which is exactly how the identity provider returns from sign-in and sign-out. The shell
// ignores that redirect's policy decision and loads the same address itself, once the current
// load has been cancelled. Removable once WebKit follows redirects into registered schemes.
void load_refused_redirect(WebKitWebView* view, WebKitPolicyDecision* decision, const char* uri);

}  // namespace velmora::gtk
