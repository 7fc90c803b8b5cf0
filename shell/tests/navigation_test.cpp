// Where the window may go, what the page may connect to, where downloads land.
#include "lib/csp.hpp"
#include "lib/downloads.hpp"
#include "lib/navigation.hpp"
#include "lib/shell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora {
namespace {

using v = navigation_verdict;

// The redirect flag alone does not decide the verdict. With it set, the app address carrying
// "#state=abc&code=xyz" gives load_redirected, while an identity provider page still gives a plain
// load. Refused rows are addresses that are neither loaded nor handed to another program.
TEST(Navigation, TopLevelAddressesStayInTheAppOrGoToTheIdentityProvider) {
  // The second argument has a path but no trailing slash, so the match must respect segment
  // borders: "/auth" and "/auth/realms/..." load, while "/authority/x" shares the leading letters
  // and goes outside.
  const navigation_rules rules{"velmora://app", "https://id.example.nl/auth"};
  const struct {
    const char* uri;
    bool redirect;
    navigation_verdict verdict;
  } cases[] = {
      {"velmora://app/", false, v::load},
      {"velmora://app/index.html?x=1#state=abc", false, v::load},
      {"VELMORA://APP/", false, v::load},
      {"velmora://app/#state=abc&code=xyz", true, v::load_redirected},
      {"blob:velmora://app/1b2c", false, v::load},
      {"about:blank", false, v::load},
      {"https://id.example.nl/auth/realms/velmora/protocol/openid-connect/auth?x", false, v::load},
      {"https://id.example.nl:443/auth/realms/velmora/login-actions/authenticate", true, v::load},
      {"https://id.example.nl/auth", false, v::load},
      {"https://id.example.nl/authority/x", false, v::open_externally},  // not below the base path
      {"https://id.example.nl/other", false, v::open_externally},
      {"http://id.example.nl/auth/realms/velmora", false, v::open_externally},  // other scheme
      {"https://id.example.nl.evil.org/auth/x", false, v::open_externally},
      {"https://user@id.example.nl/auth/x", false, v::refuse},  // user info: never trusted
      {"velmora://app.evil/", false, v::refuse},
      {"velmora://app@evil/", false, v::refuse},
      {"velmora://other/", false, v::refuse},
      {"https://example.org/file.pdf", false, v::open_externally},
      {"mailto:someone@example.nl", false, v::open_externally},
      {"tel:+31201234567", false, v::open_externally},
      {"file:///etc/passwd", false, v::refuse},  // e.g. a file dropped onto the window
      {"data:text/html,<script>alert(1)</script>", false, v::refuse},
      {"blob:https://example.org/1b2c", false, v::refuse},
      {"javascript:alert(1)", false, v::refuse},
      {"ftp://example.org/", false, v::refuse},
      {"", false, v::refuse},
  };
  // Streaming the address names the failing row, and EXPECT_EQ lets the remaining rows run.
  for (const auto& c : cases) EXPECT_EQ(rules.decide(c.uri, c.redirect), c.verdict) << c.uri;
}

// A provider address without a path leaves only the origin to compare, so "/realms/..." needs no
// common prefix. The port belongs to the origin: 8008 loads and 8009 on the same host is opened
// externally.
TEST(Navigation, IdentityProviderAtAnOriginRootAllowsItsWholeOrigin) {
  const navigation_rules rules{"velmora://app", "http://127.0.0.1:8008"};
  EXPECT_EQ(rules.decide("http://127.0.0.1:8008/realms/velmora/protocol/openid-connect/auth", false), v::load);
  EXPECT_EQ(rules.decide("http://127.0.0.1:8009/", false), v::open_externally);
}

TEST(Navigation, OriginsParse) {
  // Scheme and host come out in lower case, and ":443" disappears from text() because it is the
  // default port of https. The path ends before "?", so the query and fragment are not part of it.
  const auto o = parse_origin("HTTPS://Id.Example.nl:443/auth/x?y#z");
  // ASSERT_TRUE ends the test here on an empty result, because the next lines dereference it.
  ASSERT_TRUE(o);
  EXPECT_EQ(o->text(), "https://id.example.nl");
  EXPECT_EQ(o->path, "/auth/x");
  // These inputs have, in order: nothing at all, no "://", an empty scheme, an empty host, user
  // info before the host, a port without a host, and a scheme that starts with a digit.
  for (const char* bad : {"", "velmora:app", "://x", "https://", "https://@x/", "https://:80/", "1http://x/"}) {
    EXPECT_FALSE(parse_origin(bad)) << bad;
  }
}

TEST(ContentSecurityPolicy, AllowsScriptsOnlyFromTheOriginAndTheConfiguredServices) {
  const csp_origins origins{"https://id.example.nl/auth", "https://velmora.example.nl/",
                            "https://velmora.example.nl", "wss://livekit.example.nl:7443"};
  const auto csp = content_security_policy(origins);
  // The closing semicolon is part of the searched text, so an extra source added at the end of
  // script-src would fail the check.
  EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos) << csp;
  // The opening quote matters: 'wasm-unsafe-eval' also contains "unsafe-eval'", but with a hyphen
  // in front, so it does not match.
  EXPECT_EQ(csp.find("'unsafe-eval'"), std::string::npos);
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
  // Sources are reduced to origins: "/auth" and the trailing slash fall away, and the two
  // velmora.example.nl inputs yield one entry. The wss address is listed again as https on the
  // same port.
  EXPECT_NE(csp.find("connect-src 'self' https://id.example.nl https://velmora.example.nl "
                     "wss://livekit.example.nl:7443 https://livekit.example.nl:7443;"),
            std::string::npos)
      << csp;
  EXPECT_NE(csp.find("frame-src https://id.example.nl;"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
}

TEST(ContentSecurityPolicy, LocalStackMediaServerGetsBothForms) {
  // Three inputs are equal, and the http form derived from the ws address equals them too, so four
  // inputs shrink to two sources. The order of first appearance is kept.
  const auto sources = connect_sources({"http://127.0.0.1:8008", "http://127.0.0.1:8008",
                                        "http://127.0.0.1:8008", "ws://127.0.0.1:8008"});
  EXPECT_EQ(sources, (std::vector<std::string>{"http://127.0.0.1:8008", "ws://127.0.0.1:8008"}));
}

TEST(Downloads, LandUnderAFreeNameInsideTheFolder) {
  // The process id keeps simultaneous runs in separate folders. Removing the folder first matters
  // because a leftover "report.pdf" would shift the expected numbers.
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-dl-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "x"; };

  // Asking for a path does not take the name; the file written by touch does. The counter goes
  // before the extension and rises until a name is free: "report.pdf", "report (1).pdf", "report
  // (2).pdf".
  EXPECT_EQ(unique_download_path(dir, "report.pdf"), dir / "report.pdf");
  touch(dir / "report.pdf");
  EXPECT_EQ(unique_download_path(dir, "report.pdf"), dir / "report (1).pdf");
  touch(dir / "report (1).pdf");
  EXPECT_EQ(unique_download_path(dir, "report.pdf"), dir / "report (2).pdf");

  // Only the last path component survives, with "\" counting as a separator as well. The leading
  // dot of ".bashrc" and the line break are dropped, and a suggestion with nothing left becomes
  // "download".
  const std::pair<const char*, const char*> names[] = {
      {"../../.bashrc", "bashrc"}, {"/etc/passwd", "passwd"}, {"a\\..\\b.txt", "b.txt"},
      {"..", "download"},          {"", "download"},          {"line\nbreak.txt", "linebreak.txt"},
  };
  // Both ".." and "" expect plain "download", which works because no file is created between the
  // calls.
  for (const auto& [suggested, expected] : names) {
    EXPECT_EQ(unique_download_path(dir, suggested), dir / expected) << suggested;
  }
  std::filesystem::remove_all(dir);
}

TEST(Downloads, OpenAtOnceOnlyWhereTheViewerRunsNothingFromTheFile) {
  using f = download_followup;
  // The near misses fix how types are matched: "application/pdfx" rules out a prefix comparison,
  // and "text/calendar" shows that "text/plain" does not open the whole text family. An empty type
  // falls to the folder.
  const std::pair<const char*, download_followup> types[] = {
      {"application/pdf", f::open},        {"image/png", f::open},
      {"image/jpeg", f::open},             {"text/plain", f::open},
      {"video/mp4", f::open},              {"audio/ogg", f::open},
      {"image/svg+xml", f::show_in_folder},  // may carry script
      {"text/html", f::show_in_folder},    {"application/x-shellscript", f::show_in_folder},
      {"application/x-desktop", f::show_in_folder},
      {"application/x-executable", f::show_in_folder},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", f::show_in_folder},
      {"text/calendar", f::show_in_folder}, {"application/octet-stream", f::show_in_folder},
      {"application/pdfx", f::show_in_folder}, {"", f::show_in_folder},
  };
  for (const auto& [type, followup] : types) EXPECT_EQ(followup_for(type), followup) << type;
}

}  // namespace
}  // namespace velmora
