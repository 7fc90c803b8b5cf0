// The shell's core: what every platform backend shares. A backend implements only the `*_impl`
// hooks (window, web view, event loop, system opener, downloads folder, reload) and forwards its
// web view's events to the protected `on_*` methods, which hold the decisions.
#pragma once

#include "lib/context.hpp"
#include "lib/downloads.hpp"
#include "lib/permissions.hpp"
#include "lib/run.hpp"
#include "lib/web_process_recovery.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct scheme_reply {
  int status = 200;
  std::string reason = "OK";
  std::string media_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class shell {
 public:
  shell(context ctx, run_options options) : ctx_(std::move(ctx)), options_(options) {}
  virtual ~shell() = default;
  shell(const shell&) = delete;
  shell& operator=(const shell&) = delete;

  // Opens the "main" window and blocks until it has closed. Throws run_error.
  int run();

  // Answer to a request for an address of the application origin.
  scheme_reply answer_scheme_request(std::string_view uri) const;

 protected:
  const context& ctx() const { return ctx_; }
  const run_options& options() const { return options_; }

  // A navigation of the web view is about to start. Opens external addresses itself.
  navigation_verdict on_navigation(std::string_view uri, bool is_redirect);
  // The page asked for a new window (no window is ever added); may open the address externally.
  void on_new_window(std::string_view uri);
  // The link interceptor cancelled a click on this address.
  void on_link_intercepted(std::string_view uri);
  // Where a download offered under this name goes: the Downloads folder, under a free name.
  std::filesystem::path on_download_destination(std::string_view suggested_name) const;
  // A download has been saved at `path`; `content_type` as the system sees the saved file.
  void on_download_saved(const std::filesystem::path& path, std::string_view content_type);

  // The web view asks, for the page at `page_uri`, for one permission.
  permission_answer on_permission_request(permission_kind kind, std::string_view page_uri) const;
  // The front end reports its call view open (asking for camera and microphone) or closed.
  // Reports from pages other than the application's are ignored.
  void on_call_view(bool asking, std::string_view page_uri);
  // A new document has started: whatever the last one reported is forgotten.
  void on_document_started() { call_view_asking_ = false; }
  // The front end hands over the failure page's texts in the user's language.
  void on_failure_page_texts(failure_page_texts texts, std::string_view page_uri);
  // The web content process has died: reload the page once, or show the failure page.
  void on_web_process_ended();
  // Page console lines reach the log only in debug builds and under WebDriver, whose harness
  // reads the front end's "[Velmora] ..." lines; a release build keeps room names and user ids
  // that pages log out of it.
  bool page_console_to_log() const;

  // Runs the event loop until the last window has closed; creates the "main" window through
  // create_window_impl() once the platform is ready for it (GTK: on activation).
  virtual int run_loop_impl() = 0;
  virtual void create_window_impl() = 0;
  virtual void open_uri_impl(const std::string& uri) = 0;
  virtual std::filesystem::path downloads_dir_impl() const = 0;
  virtual void open_file_impl(const std::filesystem::path& path) = 0;
  virtual void show_in_folder_impl(const std::filesystem::path& path) = 0;
  virtual void reload_impl() = 0;
  // Shows a document of the shell's own in place of the page.
  virtual void show_html_impl(const std::string& html) = 0;

 private:
  void open_externally(std::string_view uri, std::string_view why);

  context ctx_;
  run_options options_;
  bool call_view_asking_ = false;
  web_process_recovery recovery_;
  failure_page_texts failure_texts_;
};

// The platform's backend (defined by the one compiled in).
std::unique_ptr<shell> make_platform_shell(context ctx, run_options options);

// Creates the platform backend and runs it.
int run_shell(context ctx, run_options options);

}  // namespace velmora
