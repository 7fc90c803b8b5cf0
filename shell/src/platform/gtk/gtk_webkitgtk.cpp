// Linux backend: GTK 3 window, WebKitGTK 4.1 web view, the application origin as a custom URI
// scheme, GIO as the system opener.
#include "lib/desktop_presence.hpp"
#include "lib/log.hpp"
#include "lib/shell.hpp"
#include "platform/gtk/desktop_channel_source.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/launcher_badge.hpp"
#include "platform/gtk/link_interceptor_source.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/page_channels.hpp"
#include "platform/gtk/permissions.hpp"
#include "platform/gtk/script_heap.hpp"
#include "platform/gtk/urgency.hpp"
#include "platform/gtk/workarounds/custom_scheme_redirect.hpp"
#include "platform/gtk/workarounds/scheme_content_type_header.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <memory>

namespace velmora {
namespace {

// Script world of the link interceptor and its message channel; pages live in the default world
// and cannot post to this channel.
constexpr const char* opener_world = "velmora-opener";
constexpr const char* opener_channel = "opener";
// The same for the front end's desktop messages (launcher badge, urgency), a world of their own
// whose script only the application origin's pages get.
constexpr const char* desktop_world = "velmora-desktop";
constexpr const char* desktop_channel = "desktop";

// G_CALLBACK for captureless lambdas (a function, so commas inside the lambda are harmless).
template <typename Fn>
GCallback as_callback(Fn* fn) {
  return reinterpret_cast<GCallback>(fn);
}

// Hands an address to the system's default handler for its scheme or file type.
void launch_default(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<char, decltype(&g_free)> uri(static_cast<char*>(data), g_free);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          spdlog::warn("the system could not open {}: {}", uri.get(), error->message);
          g_error_free(error);
        }
      },
      g_strdup(uri.c_str()));
}

std::string file_uri(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
  return uri ? uri.get() : std::string();
}

template <typename T>
struct gobject_deleter {
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_deleter<T>>;

class gtk_webkitgtk_shell final : public shell {
 public:
  using shell::shell;

 protected:
  int run_loop_impl() override {
    g_set_prgname(ctx().id.identifier.c_str());  // window class and desktop-file name
    g_set_application_name(ctx().id.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) throw run_error("cannot open the display");

    // One process, one window: a second start opens a window of its own rather than
    // handing its start-up to the first over D-Bus.
    gobject_ptr<GtkApplication> app(
        gtk_application_new(ctx().id.identifier.c_str(), G_APPLICATION_NON_UNIQUE));
    app_ = app.get();
    g_signal_connect(app_, "activate", as_callback(+[](GtkApplication*, gpointer self) {
                       static_cast<gtk_webkitgtk_shell*>(self)->activate();
                     }),
                     this);
    // argv stays ours: GApplication would reject --automation.
    const int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
    app_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
    return status;
  }

  void create_window_impl() override {
    const auto& w = ctx().window;
    window_ = gtk_application_window_new(app_);
    g_signal_connect(window_, "destroy", as_callback(+[](GtkWidget*, gpointer self) {
                       static_cast<gtk_webkitgtk_shell*>(self)->window_ = nullptr;
                     }),
                     this);
    gtk_widget_set_name(window_, w.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window_), w.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
    GdkGeometry limits{};
    limits.min_width = w.min_width;
    limits.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window_), w.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), w.focusable);
    gtk_window_set_keep_above(GTK_WINDOW(window_), w.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), w.skip_taskbar);
    if (w.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    set_icon();

    web_context_.reset(make_web_context());
    view_ = make_web_view();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk::clear_urgency_on_focus(GTK_WINDOW(window_));
    gtk::present_on_notification_click(view_, GTK_WINDOW(window_), ctx().rules.app_origin);
    webkit_web_view_load_uri(view_, w.url.c_str());
    if (w.visible) {
      gtk_widget_show_all(window_);
      if (w.focused) gtk_window_present(GTK_WINDOW(window_));
    }
  }

  void open_uri_impl(const std::string& uri) override { launch_default(uri); }

  void open_file_impl(const std::filesystem::path& path) override { launch_default(file_uri(path)); }

  // The folder opens in the file manager; the user picks the file from there.
  void show_in_folder_impl(const std::filesystem::path& path) override { launch_default(file_uri(path.parent_path())); }

  void reload_impl() override {
    if (view_) webkit_web_view_reload(view_);
  }

  void show_html_impl(const std::string& html) override {
    if (view_) webkit_web_view_load_alternate_html(view_, html.c_str(), ctx().window.url.c_str(), nullptr);
  }

  std::filesystem::path downloads_dir_impl() const override {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::filesystem::path dir = special ? special : std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
  }

 private:
  void activate() {
    if (window_) return;  // the window is created once
    try {
      create_window_impl();
    } catch (...) {
      failure_ = std::current_exception();
      g_application_quit(G_APPLICATION(app_));
    }
  }

  void set_icon() {
    const auto& icon = ctx().icon;
    gobject_ptr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                           icon.width, icon.height, icon.width * 4,
                                                           nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
  }

  WebKitWebContext* make_web_context() {
    // Local storage and the rest of the site data persist under the user's data home, one
    // folder per application id.
    const auto data_dir = std::filesystem::path(g_get_user_data_dir()) / ctx().id.identifier;
    const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / ctx().id.identifier;
    gobject_ptr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    gtk::budget_script_heap_for_window();  // before the context starts a web process
    auto* web = webkit_web_context_new_with_website_data_manager(data.get());
    webkit_web_context_set_sandbox_enabled(web, TRUE);  // must precede the first web process

    const auto app = parse_origin(ctx().rules.app_origin);
    if (ctx().settings.dev_url.empty() && app) {
      webkit_web_context_register_uri_scheme(
          web, app->scheme.c_str(),
          +[](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<gtk_webkitgtk_shell*>(self)->serve(request);
          },
          this, nullptr);
      // Secure: a secure context (Web Crypto for the sign-in's PKCE). CORS-enabled: module
      // scripts and fetch. Never local: local schemes cannot load modules, be navigated into
      // from the identity provider, or download.
      auto* security = webkit_web_context_get_security_manager(web);
      webkit_security_manager_register_uri_scheme_as_secure(security, app->scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app->scheme.c_str());
    }

    gtk::grant_notifications_to(web, ctx().rules.app_origin);

    g_signal_connect(web, "download-started", as_callback(+[](WebKitWebContext*, WebKitDownload* download,
                                                             gpointer self) {
                       static_cast<gtk_webkitgtk_shell*>(self)->watch_download(download);
                     }),
                     this);
    if (options().automation) {
      webkit_web_context_set_automation_allowed(web, TRUE);
      g_signal_connect(web, "automation-started", as_callback(+[](WebKitWebContext*, WebKitAutomationSession* s,
                                                                 gpointer self) {
                         static_cast<gtk_webkitgtk_shell*>(self)->start_automation(s);
                       }),
                       this);
    }
    return web;
  }

  WebKitWebView* make_web_view() {
    gobject_ptr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    g_signal_connect(content.get(), "script-message-received::opener",
                     as_callback(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                       JSCValue* value = webkit_javascript_result_get_js_value(result);
                       if (!jsc_value_is_string(value)) return;
                       std::unique_ptr<char, decltype(&g_free)> uri(jsc_value_to_string(value), g_free);
                       static_cast<gtk_webkitgtk_shell*>(self)->on_link_intercepted(uri.get());
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler_in_world(content.get(), opener_channel,
                                                                        opener_world);
    WebKitUserScript* interceptor = webkit_user_script_new_for_world(
        link_interceptor_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        opener_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), interceptor);
    webkit_user_script_unref(interceptor);  // a boxed type, not a GObject
    listen_to_page(content.get());
    add_desktop_channel(content.get());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                              "user-content-manager", content.get(),
                                              "is-controlled-by-automation", options().automation, nullptr));
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, page_console_to_log());
    // Calls: camera and microphone, and WebRTC where this build of the engine carries it (the
    // front end looks for RTCPeerConnection and says so when it is missing).
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    // The page is drawn without the engine's accelerated compositing. The application's page put
    // the web view into that mode during the sign-in (a static page does not), and the window
    // then held its layer buffers and compositor for the rest of the session: about 100 MB at
    // rest, the whole difference to a bare web view, and sign-ins took two to three times longer
    // with a software GL. Video still plays, drawn with the page; nothing here uses WebGL.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "permission-request", as_callback(+[](WebKitWebView* v, WebKitPermissionRequest* request,
                                                                 gpointer self) -> gboolean {
                       auto* shell = static_cast<gtk_webkitgtk_shell*>(self);
                       const char* page = webkit_web_view_get_uri(v);  // null before the first load
                       gtk::answer_permission_request(request, [&](permission_kind kind) {
                         return shell->on_permission_request(kind, page ? page : "");
                       });
                       return TRUE;
                     }),
                     this);
    g_signal_connect(view, "load-changed", as_callback(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<gtk_webkitgtk_shell*>(self)->on_document_started();
                     }),
                     this);

    g_signal_connect(view, "decide-policy", as_callback(+[](WebKitWebView* v, WebKitPolicyDecision* d,
                                                           WebKitPolicyDecisionType type, gpointer self) {
                       return static_cast<gtk_webkitgtk_shell*>(self)->decide_policy(v, d, type);
                     }),
                     this);
    g_signal_connect(view, "close", as_callback(+[](WebKitWebView*, gpointer self) {
                       auto* shell = static_cast<gtk_webkitgtk_shell*>(self);
                       if (shell->window_) gtk_widget_destroy(shell->window_);
                     }),
                     this);
    g_signal_connect(view, "web-process-terminated",
                     as_callback(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                       spdlog::error("the web content process ended unexpectedly (reason {})", static_cast<int>(reason));
                       // An ending the shell asked for itself is not a failure of the page.
                       if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
                         static_cast<gtk_webkitgtk_shell*>(self)->on_web_process_ended();
                       }
                     }),
                     this);
    return view;
  }

  void add_desktop_channel(WebKitUserContentManager* content) {
    g_signal_connect(content, "script-message-received::desktop",
                     as_callback(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                       static_cast<gtk_webkitgtk_shell*>(self)->on_desktop_message(
                           webkit_javascript_result_get_js_value(result));
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler_in_world(content, desktop_channel, desktop_world);
    const std::string only_app = ctx().rules.app_origin + "/*";
    const char* allow[] = {only_app.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new_for_world(
        desktop_channel_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        desktop_world, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  void on_desktop_message(JSCValue* message) {
    // The script only runs in the application origin's pages; the address is checked once more
    // in case the page changed between the message and its delivery.
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!window_ || !uri || !ctx().rules.is_app_address(uri) || !jsc_value_is_object(message)) return;
    gobject_ptr<JSCValue> kind(jsc_value_object_get_property(message, "kind"));
    std::unique_ptr<char, decltype(&g_free)> name(jsc_value_is_string(kind.get()) ? jsc_value_to_string(kind.get()) : nullptr,
                                                  g_free);
    if (!name) return;
    const std::string_view what = name.get();
    if (what == "unread") {
      gobject_ptr<JSCValue> count(jsc_value_object_get_property(message, "count"));
      if (!jsc_value_is_number(count.get())) return;
      gtk::publish_launcher_entry(launcher_update(ctx().id.identifier, jsc_value_to_int32(count.get())));
    } else if (what == "attention") {
      gtk::request_attention(GTK_WINDOW(window_));
    }
  }

  gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own choice
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      on_new_window(uri);
      return TRUE;
    }
    switch (on_navigation(uri, webkit_navigation_action_is_redirect(action))) {
      case navigation_verdict::load:
        return FALSE;
      case navigation_verdict::load_redirected:
        gtk::load_refused_redirect(view, decision, uri);
        return TRUE;
      case navigation_verdict::open_externally:
      case navigation_verdict::refuse:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
  }

  void serve(WebKitURISchemeRequest* request) {
    auto reply = answer_scheme_request(webkit_uri_scheme_request_get_uri(request));
    auto* body = new std::string(std::move(reply.body));
    gobject_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, body)));
    gobject_ptr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body->size())));
    webkit_uri_scheme_response_set_status(response.get(), reply.status, reply.reason.c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), reply.media_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (!soup_message_headers_get_one(headers, "Content-Type")) {
      gtk::mirror_content_type_into_headers(headers, reply.media_type.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  void watch_download(WebKitDownload* download) {
    g_signal_connect(download, "decide-destination",
                     as_callback(+[](WebKitDownload* d, const char* suggested, gpointer self) -> gboolean {
                       const auto path = static_cast<gtk_webkitgtk_shell*>(self)->on_download_destination(
                           suggested ? suggested : "");
                       std::unique_ptr<char, decltype(&g_free)> uri(
                           g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
                       webkit_download_set_destination(d, uri.get());
                       return TRUE;
                     }),
                     this);
    g_signal_connect(download, "finished", as_callback(+[](WebKitDownload* d, gpointer self) {
                       const char* dest = webkit_download_get_destination(d);
                       std::unique_ptr<char, decltype(&g_free)> path(
                           dest ? g_filename_from_uri(dest, nullptr, nullptr) : nullptr, g_free);
                       // "finished" follows "failed" too, with the partial file as destination.
                       if (!path || g_object_get_data(G_OBJECT(d), "velmora-failed")) return;
                       spdlog::info("download saved to {}", path.get());
                       static_cast<gtk_webkitgtk_shell*>(self)->on_download_saved(path.get(), gtk::content_type_of(path.get()));
                     }),
                     this);
    g_signal_connect(download, "failed", as_callback(+[](WebKitDownload* d, GError* error, gpointer) {
                       g_object_set_data(G_OBJECT(d), "velmora-failed", GINT_TO_POINTER(1));
                       spdlog::error("download failed: {}", error->message);
                     }),
                     nullptr);
  }

  // Channels the front end posts to from its own pages (window.webkit.messageHandlers.<name>).
  void listen_to_page(WebKitUserContentManager* content) {
    gtk::listen_for_call_view(content, [this](bool asking) { on_call_view(asking, page_uri()); });
    gtk::listen_for_failure_page_texts(content, [this](failure_page_texts texts) {
      on_failure_page_texts(std::move(texts), page_uri());
    });
  }

  std::string page_uri() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;  // null before the first load
    return uri ? uri : "";
  }

  void start_automation(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, ctx().id.product_name.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session drives the one window there is: it gets the main web view once, and
    // nothing more (the shell never opens a second window).
    g_signal_connect(session, "create-web-view",
                     as_callback(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       auto* shell = static_cast<gtk_webkitgtk_shell*>(self);
                       if (shell->view_handed_out_) return nullptr;
                       shell->view_handed_out_ = true;
                       return shell->view_;
                     }),
                     this);
  }

  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;  // owned by window_
  gobject_ptr<WebKitWebContext> web_context_;
  bool view_handed_out_ = false;
  std::exception_ptr failure_;
};

}  // namespace

std::unique_ptr<shell> make_platform_shell(context ctx, run_options options) {
  return std::make_unique<gtk_webkitgtk_shell>(std::move(ctx), options);
}

}  // namespace velmora
