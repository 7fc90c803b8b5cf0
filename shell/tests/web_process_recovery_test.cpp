// What the window does when its web content process dies.
#include "lib/web_process_recovery.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using clock = web_process_recovery::clock;

TEST(WebProcessRecovery, ReloadsOnceThenShowsTheFailurePageWhileDeathsComeSoonAfterEachOther) {
  web_process_recovery recovery(60s);
  const auto t0 = clock::time_point{} + 1h;
  const struct {
    clock::duration at;
    recovery_action action;
  } deaths[] = {
      {0s, recovery_action::reload},
      {59s, recovery_action::show_failure_page},              // soon after the reload
      {70s, recovery_action::show_failure_page},              // soon after "try again"
      {70s + 60s, recovery_action::reload},                   // a while later: a fresh start
      {70s + 60s + 1s, recovery_action::show_failure_page},
  };
  for (const auto& d : deaths) {
    EXPECT_EQ(recovery.on_process_ended(t0 + d.at), d.action) << (d.at / 1s) << " s";
  }
}

TEST(WebProcessRecovery, TheFailurePageEscapesItsTextsAndLinksBackToTheApp) {
  const auto html = failure_page_html({"<b>Stop</b>", "a & b", "\"try\""}, "velmora://app/");
  EXPECT_NE(html.find("<h1>&lt;b&gt;Stop&lt;/b&gt;</h1>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>a &amp; b</p>"), std::string::npos);
  EXPECT_NE(html.find("<a id=\"try-again\" href=\"velmora://app/\">&quot;try&quot;</a>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace velmora
