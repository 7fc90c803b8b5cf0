// Baseline for the shell's start-up and memory: the least a WebKitGTK window needs to show the
// same document. One window, one web view, the front end's files read from frontend/dist as they
// are (no compression, no policies, no sandbox, no link interceptor) under the same origin.
// Accepts --automation so the same WebDriver harness can measure it.
//
//   velmora-bare-webview <dist-dir> [--automation]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

// File-level state because the C callbacks below get no user data. main fills dist from the
// arguments before the scheme is registered, and serve prefixes it to each path it reads.
std::string dist;
// Stays null until main creates the web view; the automation callback returns it when a session
// asks for a view.
WebKitWebView* view = nullptr;

// Picks the type by suffix, case-sensitively: "/app.js" gives text/javascript, while "/APP.JS"
// falls through to application/octet-stream.
const char* type_for(const std::string& path) {
  const auto ends = [&](const char* ext) { return path.size() >= std::strlen(ext) && path.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".json")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".wasm")) return "application/wasm";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  // The order matters: a path with ".." is refused before any read, which leaves error null, while
  // a failed read sets it. The next line fills in only the first case, so both can finish the
  // request the same way.
  if (path.find("..") != std::string::npos || !g_file_get_contents((dist + path).c_str(), &contents, &length, &error)) {
    if (!error) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over contents and releases it with g_free, so this function must not free it
  // itself.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, type_for(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type_for(path));
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the references created here; the request keeps its own for as long as it is still
  // sending.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    // The flag may stand before or after the directory; with several directories the last one
    // wins.
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    else dist = argv[i];
  }
  if (dist.empty()) {
    g_printerr("usage: %s <dist-dir> [--automation]\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "velmora", serve, nullptr, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Two steps: the context announces a session, then that session asks for a view and gets the
    // existing one instead of a new window.
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer) {
      g_signal_connect(s, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }), nullptr);
    }), nullptr);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  // Built with g_object_new because the context and the automation flag are construct-only
  // properties and cannot be set afterwards.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The path here is "/", which serve maps to /index.html. The scheme must be registered on the
  // context by now.
  webkit_web_view_load_uri(view, "velmora://app/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
