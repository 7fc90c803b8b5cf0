// The web view's permission requests reach the core's decision, and every request is answered.
// A request of a kind the shell does not know stands in for the ones WebKit adds over time.
#include "platform/gtk/permissions.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

// A permission request of no kind WebKit names: it records how it was answered.
struct fake_request {
  GObject parent;
  int allowed;
  int denied;
};
struct fake_request_class {
  GObjectClass parent;
};

void fake_request_iface_init(WebKitPermissionRequestIface* iface) {
  iface->allow = [](WebKitPermissionRequest* r) { reinterpret_cast<fake_request*>(r)->allowed++; };
  iface->deny = [](WebKitPermissionRequest* r) { reinterpret_cast<fake_request*>(r)->denied++; };
}

GType fake_request_get_type() {
  static const GType type = [] {
    const GType t = g_type_register_static_simple(
        G_TYPE_OBJECT, "VelmoraFakePermissionRequest", sizeof(fake_request_class), nullptr, sizeof(fake_request),
        [](GTypeInstance* instance, gpointer) {
          auto* r = reinterpret_cast<fake_request*>(instance);
          r->allowed = r->denied = 0;
        },
        GTypeFlags{});
    const GInterfaceInfo info{reinterpret_cast<GInterfaceInitFunc>(fake_request_iface_init), nullptr, nullptr};
    g_type_add_interface_static(t, WEBKIT_TYPE_PERMISSION_REQUEST, &info);
    return t;
  }();
  return type;
}

TEST(GtkPermissions, AnUnknownRequestIsDecidedAsOtherAndAnsweredOnce) {
  for (const auto answer : {permission_answer::deny, permission_answer::allow}) {
    auto* request = static_cast<fake_request*>(g_object_new(fake_request_get_type(), nullptr));
    std::vector<permission_kind> asked;
    gtk::answer_permission_request(WEBKIT_PERMISSION_REQUEST(request), [&](permission_kind kind) {
      asked.push_back(kind);
      return answer;
    });
    EXPECT_EQ(asked, std::vector<permission_kind>{permission_kind::other});
    EXPECT_EQ(request->allowed, answer == permission_answer::allow ? 1 : 0);
    EXPECT_EQ(request->denied, answer == permission_answer::deny ? 1 : 0);
    g_object_unref(request);
  }
}

TEST(GtkPermissions, TheRealPolicyRefusesAnUnknownRequestEvenToTheAppInACall) {
  auto* request = static_cast<fake_request*>(g_object_new(fake_request_get_type(), nullptr));
  gtk::answer_permission_request(WEBKIT_PERMISSION_REQUEST(request), [](permission_kind kind) {
    return decide_permission({kind, "velmora://app/", true}, "velmora://app");
  });
  EXPECT_EQ(request->denied, 1);
  EXPECT_EQ(request->allowed, 0);
  g_object_unref(request);
}

}  // namespace
}  // namespace velmora
