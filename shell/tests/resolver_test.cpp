// Resolution of request paths against a small fixture table (see CMakeLists.txt), so the cases
// stay fixed while the front end's own files change.
#include "lib/resolver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

struct resolve_case {
  const char* request;
  const char* key;  // expected table key
};

// Lookup tries the path itself, then the path with ".html", then with "/index.html", and last the
// root document. "/docs" therefore misses twice before it finds "/docs/index.html", while
// "/settings" misses three times and ends at "/index.html".
TEST(Resolver, RequestPathsFindTheirEntry) {
  const resolve_case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/settings", "/index.html"},             // client-side route: the document
      {"/settings/", "/index.html"},
      {"/about", "/about.html"},                // path + ".html"
      {"/about/", "/about.html"},               // one trailing "/" dropped
      {"/docs", "/docs/index.html"},            // path + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/assets/app-1.js/", "/assets/app-1.js"},
      {"/files/a%20b%25.txt", "/files/a b%.txt"},  // percent-decoded
      {"/%61ssets/app-1.css", "/assets/app-1.css"},
      {"/../index.html", "/index.html"},        // traversal names no key: the document
      {"/../../etc/passwd", "/index.html"},
      {"/assets/../manifest.json", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/files/a%2", "/index.html"},            // malformed escapes
      {"/files/a%zz.txt", "/index.html"},
      {"/%", "/index.html"},
      {"/index.html%00.js", "/index.html"},     // NUL never decodes
      {"//", "/index.html"},
  };
  for (const auto& c : cases) {
    // Malformed and climbing paths still yield a key, because the last fallback is in the fixture
    // table. An empty optional would mean that even the document is absent.
    const auto key = resolve_key(c.request);
    ASSERT_TRUE(key.has_value()) << c.request;
    EXPECT_EQ(*key, c.key) << c.request;
  }
}

TEST(Resolver, EachFallbackWritesADebugLine) {
  std::vector<std::string> lines;
  // The callback receives a view, so each line is copied into an owning string before the call
  // returns.
  const resolve_log log{[&](std::string_view line) { lines.emplace_back(line); }};
  // Comparing the optional directly with the text is fine when it is empty: it then compares
  // unequal and the assertion fails without a dereference.
  ASSERT_EQ(resolve_key("/settings", log), "/index.html");
  // One line is written per miss, naming the key that failed and the one tried next. Three lines
  // thus mean four lookups, the last of them successful.
  const std::vector<std::string> expected = {
      "asset: /settings not found, trying /settings.html",
      "asset: /settings.html not found, trying /settings/index.html",
      "asset: /settings/index.html not found, trying /index.html",
  };
  EXPECT_EQ(lines, expected);

  // The log keeps collecting into the same vector, so it is emptied before each request to compare
  // that request's lines alone.
  lines.clear();
  ASSERT_EQ(resolve_key("/about", log), "/about.html");
  EXPECT_EQ(lines, std::vector<std::string>{"asset: /about not found, trying /about.html"});

  // A direct hit involves no fallback and must stay silent.
  lines.clear();
  ASSERT_EQ(resolve_key("/index.html", log), "/index.html");
  EXPECT_TRUE(lines.empty());
}

// The media type follows the entry found and not the request: "/about" has no extension but is
// served as "text/html". The wasm body is built with an explicit length of 8, since its first byte
// is NUL and a plain C string would end there.
TEST(Resolver, ServesDecompressedBytesWithMediaType) {
  const struct {
    const char* request;
    const char* media_type;
    std::string body;
  } cases[] = {
      {"/about", "text/html", "<p>about</p>\n"},
      {"/assets/app-1.js", "text/javascript",
       "document.getElementById(\"root\").textContent = \"fixture loaded\";\nexport const x = 1;\n"
       "console.info(\"[fixture] loaded\");\n"},
      {"/assets/app-1.css", "text/css", "body{}\n"},
      {"/manifest.json", "application/json", "{}\n"},
      {"/favicon.svg", "image/svg+xml", "<svg/>\n"},
      {"/assets/mod-1.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8)},
  };
  for (const auto& c : cases) {
    const auto asset = resolve(c.request);
    // The pointer access below needs a value, so a missing asset stops the test here.
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->media_type, c.media_type) << c.request;
    EXPECT_EQ(asset->body, c.body) << c.request;
  }
}

// Only a dot inside the last component, after at least one character, starts an extension. In
// "/.js/x" the dot belongs to a directory and in "/.js" it opens the name, so both get the generic
// type.
TEST(Resolver, MediaTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html"},           {"/a.js", "text/javascript"},
      {"/a.mjs", "text/javascript"},      {"/a.css", "text/css"},
      {"/a.json", "application/json"},    {"/a.svg", "image/svg+xml"},
      {"/a.wasm", "application/wasm"},    {"/a.png", "image/png"},
      {"/a.bin", "application/octet-stream"}, {"/.js/x", "application/octet-stream"},
      {"/.js", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(media_type_for(key), type) << key;
}

// Decompression has two ways to fail, a stream that cannot be decoded and a length that differs
// from the recorded size. Both give an empty optional, so no partial body reaches the caller.
TEST(Resolver, CorruptStreamIsReportedNotServed) {
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0xff};
  const assets::entry corrupt{"/x.js", garbage, sizeof garbage, 100};
  EXPECT_FALSE(decompress(corrupt).has_value());
  // A stream that is valid but shorter than recorded is as wrong as garbage.
  const auto* real = assets::find("/about.html");
  ASSERT_NE(real, nullptr);
  // The entry is copied because the table is constant. Raising the size by one leaves the stream
  // intact, yet it now yields one byte less than recorded.
  assets::entry longer = *real;
  longer.size += 1;
  EXPECT_FALSE(decompress(longer).has_value());
}

}  // namespace
}  // namespace velmora
