#include "platform/gtk/workarounds/custom_scheme_redirect.hpp"

#include <string>

namespace velmora::gtk {

namespace {
struct pending_load {
  GWeakRef view;
  std::string uri;
};

gboolean load_now(gpointer data) {
  auto* load = static_cast<pending_load*>(data);
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&load->view))) {
    webkit_web_view_load_uri(view, load->uri.c_str());
    g_object_unref(view);
  }
  g_weak_ref_clear(&load->view);
  delete load;
  return G_SOURCE_REMOVE;
}
}  // namespace

void load_refused_redirect(WebKitWebView* view, WebKitPolicyDecision* decision, const char* uri) {
  webkit_policy_decision_ignore(decision);
  // Loading from inside the policy callback would race the load being ignored; an idle
  // callback runs after it has been torn down.
  auto* load = new pending_load{{}, uri};
  g_weak_ref_init(&load->view, view);
  g_idle_add(load_now, load);
}

}  // namespace velmora::gtk
