#include "platform/gtk/notifications.hpp"

#include "lib/desktop_presence.hpp"
#include "lib/log.hpp"

namespace velmora::gtk {
namespace {

struct notification_rules {
  GtkWindow* window;
  std::string app_origin;
};

bool from_app(WebKitWebView* view, const notification_rules& rules) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && notifications_allowed(uri, rules.app_origin);
}

}  // namespace

void grant_notifications_to(WebKitWebContext* context, const std::string& app_origin) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(app_origin.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

void handle_notifications(WebKitWebView* view, GtkWindow* window, const std::string& app_origin) {
  auto* rules = new notification_rules{window, app_origin};
  g_object_set_data_full(G_OBJECT(view), "velmora-notification-rules", rules,
                         +[](gpointer p) { delete static_cast<notification_rules*>(p); });

  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitPermissionRequest* request, gpointer data) -> gboolean {
                     if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // not ours to answer
                     if (from_app(v, *static_cast<notification_rules*>(data))) {
                       webkit_permission_request_allow(request);
                     } else {
                       const char* uri = webkit_web_view_get_uri(v);
                       spdlog::info("notification permission refused to {}", uri ? uri : "(no page)");
                       webkit_permission_request_deny(request);
                     }
                     return TRUE;
                   }),
                   rules);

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
