// System notifications in the desktop window. The front end uses the web's Notification API;
// WebKitGTK hands what it shows to the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Who may is the window's permission decision (lib/permissions.hpp, answered
// by the one permission handler); this brings the window forward on a click.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace velmora::gtk {

// Grants the permission to the application origin from the start, so pages there see "granted".
void grant_notifications_to(WebKitWebContext* context, const std::string& app_origin);

// Lets a click on a shown notification present `window` before the page's own click handler runs;
// a notification from a page that may not raise one is dropped.
void present_on_notification_click(WebKitWebView* view, GtkWindow* window, const std::string& app_origin);

}  // namespace velmora::gtk
