/*
 * Ties web notifications to the window in two steps. The web context is told up front that the
 * application origin holds the permission, and the view then gets a handler that checks the page's
 * current address whenever a notification is shown. A refused notification stops there; an allowed
 * one gets a click handler that raises the window and goes on to WebKit.
 */
#include "platform/gtk/notifications.hpp"

#include "lib/permissions.hpp"

namespace velmora::gtk {
namespace {

// The view owns this through its object data, so it is there for as long as the view can emit. The
// window is a plain pointer without a reference and has to outlive the notifications that can
// still be clicked.
struct notification_rules {
  GtkWindow* window;
  std::string app_origin;
};

// A view that has no address yet reports null and is refused.
bool from_app(WebKitWebView* view, const notification_rules& rules) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && decide_permission({permission_kind::notifications, uri, false}, rules.app_origin) ==
                    permission_answer::allow;
}

}  // namespace

void grant_notifications_to(WebKitWebContext* context, const std::string& app_origin) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(app_origin.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // This frees only the list cells; the origin's own reference is given back separately.
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

void present_on_notification_click(WebKitWebView* view, GtkWindow* window, const std::string& app_origin) {
  auto* rules = new notification_rules{window, app_origin};
  // Call this once per view: setting the same key again deletes the earlier rules, which the first
  // handler would still point to.
  g_object_set_data_full(G_OBJECT(view), "velmora-notification-rules", rules,
                         +[](gpointer p) { delete static_cast<notification_rules*>(p); });

  g_signal_connect(view, "show-notification",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitNotification* notification, gpointer data) -> gboolean {
                     auto* r = static_cast<notification_rules*>(data);
                     // A page that slipped past the permission (or an origin that changed since) shows nothing.
                     if (!from_app(v, *r)) return TRUE;
                     g_signal_connect(notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer w) {
                                        gtk_window_present(GTK_WINDOW(w));
                                      }),
                                      r->window);
                     return FALSE;  // WebKit's own handler hands it to the notification service
                   }),
                   rules);
}

}  // namespace velmora::gtk
