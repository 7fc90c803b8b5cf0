/*
 * Decides how requests for the application origin are answered, where navigations and links go,
 * and what follows a download, a permission request or the end of the web process. Some methods
 * return a verdict that the backend must still carry out, others act at once through the *_impl
 * hooks. The call view flag and the failure page texts are kept between events, so a later
 * permission request or process end depends on what the page reported before.
 */
#include "lib/shell.hpp"

#include "lib/log.hpp"
#include "lib/resolver.hpp"

#include <algorithm>
#include <cctype>

namespace velmora {

int shell::run() {
  spdlog::debug("starting {} {} ({})", ctx_.id.product_name, ctx_.id.version, ctx_.window.url);
  return run_loop_impl();
}

scheme_reply shell::answer_scheme_request(std::string_view uri) const {
  scheme_reply reply;
  const auto target = parse_origin(uri);
  if (!target || !ctx_.rules.is_app_address(uri)) {
    reply.status = 404;
    reply.reason = "Not Found";
    reply.media_type = "text/plain";
    spdlog::error("asset: {} is not an address of {}", uri, ctx_.rules.app_origin);
    return reply;
  }
  const resolve_log log{[](std::string_view line) { spdlog::debug("{}", line); },
                        [](std::string_view line) { spdlog::error("{}", line); }};
  resolve_error why{};
  auto asset = resolve(target->path, &why, log);
  if (!asset) {
    // Unknown paths fall back to /index.html, so 404 here means that the table lacks even that
    // entry; 500 means that the entry was found but failed to decompress.
    reply.status = why == resolve_error::not_found ? 404 : 500;
    reply.reason = why == resolve_error::not_found ? "Not Found" : "Internal Server Error";
    reply.media_type = "text/plain";
    return reply;
  }
  reply.media_type = asset->media_type;
  // The charset goes into the header only; reply.media_type stays bare, and so does the value that
  // the text/html comparison below relies on.
  const std::string content_type =
      asset->media_type + (is_text_media_type(asset->media_type) ? "; charset=utf-8" : "");
  reply.headers = {{"Content-Type", content_type},
                   {"Cache-Control", "no-cache"},
                   {"X-Content-Type-Options", "nosniff"}};
  if (asset->media_type == "text/html") {
    reply.headers.emplace_back("Content-Security-Policy", ctx_.content_security_policy);
  }
  reply.body = std::move(asset->body);
  return reply;
}

navigation_verdict shell::on_navigation(std::string_view uri, bool is_redirect) {
  // The verdict is returned even after the address was opened externally, since the backend still
  // has to cancel the navigation in the web view. Verdicts that load the page need nothing here.
  const auto verdict = ctx_.rules.decide(uri, is_redirect);
  switch (verdict) {
    case navigation_verdict::open_externally:
      open_externally(uri, "leaves the application");
      break;
    case navigation_verdict::refuse:
      spdlog::info("navigation to {} refused", uri);
      break;
    default:
      break;
  }
  return verdict;
}

void shell::on_new_window(std::string_view uri) {
  if (is_openable_externally(uri)) {
    open_externally(uri, "asked for a new window");
  } else {
    spdlog::info("new window for {} refused", uri);
  }
}

void shell::on_link_intercepted(std::string_view uri) { open_externally(uri, "intercepted link"); }

void shell::open_externally(std::string_view uri, std::string_view why) {
  // The page's word is not trusted: the scheme is checked against the granted set here again.
  const auto colon = uri.find(':');
  const std::string scheme = colon == std::string_view::npos ? "" : std::string(uri.substr(0, colon));
  const auto& granted = ctx_.permissions.open_url_schemes;
  // Compares whole schemes without regard to case: "HTTPS" matches a granted "https", but "http"
  // does not, since std::equal with two end iterators also requires equal lengths.
  const bool allowed = std::any_of(granted.begin(), granted.end(), [&](const std::string& s) {
    return std::equal(s.begin(), s.end(), scheme.begin(), scheme.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  });
  if (!allowed || !is_openable_externally(uri)) {
    spdlog::info("not opening {} ({}): scheme not granted", uri, why);
    return;
  }
  spdlog::info("opening {} with the system handler ({})", uri, why);
  open_uri_impl(std::string(uri));
}

std::filesystem::path shell::on_download_destination(std::string_view suggested_name) const {
  return unique_download_path(downloads_dir_impl(), suggested_name);
}

void shell::on_download_saved(const std::filesystem::path& path, std::string_view content_type) {
  if (followup_for(content_type) == download_followup::open) {
    spdlog::info("opening the saved {} ({}) with the system handler", path.string(), content_type);
    open_file_impl(path);
  } else {
    spdlog::info("showing the saved {} ({}) in its folder", path.string(), content_type);
    show_in_folder_impl(path);
  }
}

permission_answer shell::on_permission_request(permission_kind kind, std::string_view page_uri) const {
  // The answer takes in call_view_asking_, which on_call_view() sets and a new document or a
  // process end clears, so the order of these events matters.
  const auto answer = decide_permission({kind, page_uri, call_view_asking_}, ctx_.rules.app_origin);
  spdlog::info("permission {} for {}: {}", name_of(kind), page_uri,
               answer == permission_answer::allow ? "granted" : "refused");
  return answer;
}

void shell::on_call_view(bool asking, std::string_view page_uri) {
  if (!ctx_.rules.is_app_address(page_uri)) return;
  call_view_asking_ = asking;
  spdlog::debug("call view {}", asking ? "open" : "closed");
}

void shell::on_failure_page_texts(failure_page_texts texts, std::string_view page_uri) {
  // Texts from other pages are dropped, which leaves the earlier texts or the built-in defaults.
  // Unlike the call view flag they outlive the document, because the failure page is shown when
  // the page can no longer supply them.
  if (ctx_.rules.is_app_address(page_uri)) failure_texts_ = std::move(texts);
}

void shell::on_web_process_ended() {
  call_view_asking_ = false;
  if (recovery_.on_process_ended(web_process_recovery::clock::now()) == recovery_action::reload) {
    spdlog::warn("reloading the page after the web content process ended");
    reload_impl();
  } else {
    spdlog::error("the web content process ended again soon after a reload; showing the failure page");
    show_html_impl(failure_page_html(failure_texts_, ctx_.window.url));
  }
}

bool shell::page_console_to_log() const {
#ifdef NDEBUG
  // run() has already cleared this flag when WEBKIT_INSPECTOR_SERVER is not set, so --automation
  // alone does not turn console logging on.
  return options_.automation;
#else
  return true;
#endif
}

}  // namespace velmora
