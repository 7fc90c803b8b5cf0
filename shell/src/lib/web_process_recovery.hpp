// What the window does when its web content process dies: it reloads the page once; a second
// death soon after means the page itself brings the process down, so instead of reloading in a
// loop the window shows a plain failure page whose "try again" loads the front end anew.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velmora {

enum class recovery_action { reload, show_failure_page };

class web_process_recovery {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr clock::duration default_window = std::chrono::seconds(60);

  explicit web_process_recovery(clock::duration window = default_window) : window_(window) {}

  // The web process has died at `now`.
  recovery_action on_process_ended(clock::time_point now);

 private:
  clock::duration window_;
  std::optional<clock::time_point> last_end_;
};

// The failure page's texts; the front end hands over those of the user's language.
struct failure_page_texts {
  std::string title = "Velmora is gestopt";
  std::string message = "De weergave van Velmora is onverwacht gestopt, twee keer kort na elkaar.";
  std::string action = "Opnieuw proberen";
};

// A self-contained document (no script, no outside resources) with the texts and a link back to
// `app_url`, the front end's address.
std::string failure_page_html(const failure_page_texts& texts, const std::string& app_url);

}  // namespace velmora
