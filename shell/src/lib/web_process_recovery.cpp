/*
 * Chooses between a reload and a failure page by the time since the previous process end, and
 * builds that page as one HTML string with its texts escaped.
 */
#include "lib/web_process_recovery.hpp"

namespace velmora {

recovery_action web_process_recovery::on_process_ended(clock::time_point now) {
  const bool soon_again = last_end_ && now - *last_end_ < window_;
  // Each end restarts the window, even one that led to the failure page: with 60 seconds, ends at
  // 0, 50 and 100 give reload, failure page, failure page. An end exactly 60 seconds after the
  // last one reloads.
  last_end_ = now;
  return soon_again ? recovery_action::show_failure_page : recovery_action::reload;
}

namespace {
std::string escape_html(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // Each input character is replaced once, so the ampersands of the entities added here are
      // not escaped again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

std::string failure_page_html(const failure_page_texts& texts, const std::string& app_url) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escape_html(texts.title) +
         "</title><style>"
         "body{font:16px system-ui,sans-serif;margin:0;display:flex;align-items:center;justify-content:center;"
         "min-height:100vh;background:#0f172a;color:#e2e8f0}"
         "main{max-width:32rem;padding:2rem;text-align:center}"
         "a{display:inline-block;margin-top:1rem;padding:.6rem 1.2rem;border-radius:.4rem;background:#3985ff;"
         "color:#fff;text-decoration:none}"
         "</style></head><body><main role=\"alert\"><h1>" + escape_html(texts.title) + "</h1><p>" +
         escape_html(texts.message) + "</p><a id=\"try-again\" href=\"" + escape_html(app_url) + "\">" +
         escape_html(texts.action) + "</a></main></body></html>";
}

}  // namespace velmora
