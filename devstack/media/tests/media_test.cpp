// Upload, authenticated download and thumbnails over HTTP.
#include "core/testing.hpp"
#include "homeserver/homeserver.hpp"
#include "media/media.hpp"
#include "media/thumbnail.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <map>

namespace devstack::media {
namespace {

using core::json;
using core::http::verb;
using core::testing::Call;
using core::testing::Result;

// Encodes a single-colour picture in the given format. The encoder allocates the buffer, so it is
// copied by length, since image data contains zero bytes, and then released with g_free.
std::string image(int width, int height, const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// The pixbuf belongs to the loader, so its size is read before the loader is released. Undecodable
// bytes give {0, 0}, which makes a size comparison fail instead of crashing the test.
std::pair<int, int> dimensions(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  std::pair<int, int> size = p ? std::pair{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p)} : std::pair{0, 0};
  g_object_unref(loader);
  return size;
}

// Gives each test its own in-memory stack with the homeserver and media routes installed and a
// session for alice. The helpers send requests through the stack's routing, so authentication,
// limits and error bodies are tested along with the handlers.
class Media : public ::testing::Test {
 protected:
  Media() {
    core::Settings settings;
    settings.memory = true;
    stack = std::make_unique<core::Stack>(settings);
    // Both schemas must be registered before migrate runs, and the tables must exist before the
    // session below is created. The homeserver is needed because the media routes check Matrix
    // access tokens.
    homeserver::add_schema(stack->schema());
    add_schema(stack->schema());
    stack->db().migrate(stack->schema());
    hs = homeserver::install(*stack);
    add_routes(*stack);
    token = hs->new_session(hs->ensure_user("alice"), "test").access_token;
  }

  // The default bearer is a marker for alice's token; any other value is sent as it stands, so an
  // empty string tests a missing token. An empty type leaves the Content-Type header out
  // altogether.
  Result upload(std::string bytes, const std::string& type, const std::string& filename = "",
                const std::string& bearer = "use-own") {
    Call call{verb::post, "/_matrix/media/v3/upload" + (filename.empty() ? "" : "?filename=" + core::percent_encode(filename))};
    call.raw = std::move(bytes);
    if (!type.empty()) call.headers["Content-Type"] = type;
    call.token = bearer == "use-own" ? token : bearer;
    return core::testing::run(*stack, call);
  }
  // "mxc://velmora.local/ID" -> "velmora.local/ID"
  static std::string path_of(const Result& r) { return r.body["content_uri"].get<std::string>().substr(6); }
  Result download(const std::string& path) { return core::testing::get(*stack, "/_matrix/client/v1/media/download/" + path, token); }
  Result thumbnail(const std::string& path, const std::string& query) {
    return core::testing::get(*stack, "/_matrix/client/v1/media/thumbnail/" + path + "?" + query, token);
  }
  // Turns the header list into a map for lookup by name. Indexing a header that is absent yields
  // an empty string, so the comparison fails with a readable message.
  static std::map<std::string, std::string> headers(const Result& r) {
    return {r.response.headers.begin(), r.response.headers.end()};
  }

  // Members are destroyed in reverse order, so the homeserver service goes before the stack it was
  // installed on. Keep this order.
  std::unique_ptr<core::Stack> stack;
  std::unique_ptr<homeserver::Service> hs;
  std::string token;
};

TEST_F(Media, UploadKeepsBytesAndTypeUnderAServerChosenId) {
  const auto png = image(40, 20, "png");
  const auto up = upload(png, "image/png", "foto van mij.png");
  ASSERT_EQ(up.code(), 200) << up.raw;
  const std::string uri = up.body["content_uri"];
  EXPECT_EQ(uri.rfind("mxc://velmora.local/", 0), 0u);
  EXPECT_EQ(uri.find("foto"), std::string::npos) << "the id is not the file name";
  const auto down = download(path_of(up));
  ASSERT_EQ(down.code(), 200);
  EXPECT_EQ(down.raw, png);
  EXPECT_EQ(down.response.content_type, "image/png");
  auto h = headers(down);
  EXPECT_EQ(h["Content-Disposition"], "inline; filename=\"foto van mij.png\"; filename*=utf-8''foto%20van%20mij.png");
  EXPECT_EQ(h["X-Content-Type-Options"], "nosniff");
  // Identical bytes are stored again under a new id; uploads are not deduplicated.
  EXPECT_NE(upload(png, "image/png").body["content_uri"], uri) << "a new id for every upload";
  EXPECT_EQ(upload("x", "").body.contains("content_uri"), true);
  // With no Content-Type header, clean_content_type finds no slash and falls back to the opaque
  // type.
  EXPECT_EQ(download(path_of(upload("x", ""))).response.content_type, "application/octet-stream");
}

TEST_F(Media, DownloadsAreSafeToOpen) {
  // In the third row the quote, CR and LF each turn into an underscore in the fallback name, while
  // the colon stays. The last row has a line break inside the type, so the type is stored as
  // opaque bytes, and with no name the header is the bare word "attachment".
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      // type, file name, expected Content-Disposition
      {"text/html", "page.html", "attachment; filename=\"page.html\"; filename*=utf-8''page.html"},
      {"image/svg+xml", "x.svg", "attachment; filename=\"x.svg\"; filename*=utf-8''x.svg"},
      {"application/pdf", "a\"b\r\nSet-Cookie: x.pdf",
       "attachment; filename=\"a_b__Set-Cookie: x.pdf\"; filename*=utf-8''a%22b%0D%0ASet-Cookie%3A%20x.pdf"},
      {"text/plain", "r\xC3\xA9sum\xC3\xA9.txt", "inline; filename=\"r__sum__.txt\"; filename*=utf-8''r%C3%A9sum%C3%A9.txt"},
      {"text/html\r\nX-Evil: 1", "", "attachment"},
  };
  // The same script body is used for each row, so the outcome depends on the declared type and
  // name, not on the content.
  for (const auto& [type, name, disposition] : cases) {
    const auto down = download(path_of(upload("<script>alert(1)</script>", type, name)));
    EXPECT_EQ(headers(down)["Content-Disposition"], disposition) << type;
    EXPECT_NE(headers(down)["Content-Security-Policy"].find("sandbox"), std::string::npos);
    EXPECT_EQ(down.response.content_type.find('\n'), std::string::npos);
  }
  // The name in the address is the one offered.
  const auto up = upload("data", "application/pdf", "stored.pdf");
  // The route parameter arrives decoded: "%20" in the address becomes a space in the fallback name
  // and is encoded afresh in filename*.
  EXPECT_EQ(headers(download(path_of(up) + "/Ander%20naam.pdf"))["Content-Disposition"],
            "attachment; filename=\"Ander naam.pdf\"; filename*=utf-8''Ander%20naam.pdf");
}

// Tests both sides of the boundary: 52,428,800 bytes are accepted and one byte more is refused
// with 413.
TEST_F(Media, UploadLimitIsFiftyMebibytes) {
  EXPECT_EQ(upload(std::string(kUploadLimit, 'a'), "application/octet-stream").code(), 200);
  const auto big = upload(std::string(kUploadLimit + 1, 'a'), "application/octet-stream");
  EXPECT_EQ(big.code(), 413);
  EXPECT_EQ(big.body["errcode"], "M_TOO_LARGE");
}

TEST_F(Media, EverythingNeedsAValidAccessToken) {
  // A real upload is used so that the 401 answers below cannot be mistaken for media that was not
  // found.
  const auto up = upload("x", "text/plain");
  EXPECT_EQ(upload("x", "text/plain", "", "").body["errcode"], "M_MISSING_TOKEN");
  EXPECT_EQ(upload("x", "text/plain", "", "wrong").body["errcode"], "M_UNKNOWN_TOKEN");
  for (const auto& target : {"/_matrix/client/v1/media/download/" + path_of(up),
                             "/_matrix/client/v1/media/thumbnail/" + path_of(up) + "?width=32&height=32"}) {
    EXPECT_EQ(core::testing::get(*stack, target).code(), 401) << target;
    EXPECT_EQ(core::testing::get(*stack, target, "wrong").code(), 401) << target;
  }
}

TEST_F(Media, UnknownAndTraversingAddressesFindNothing) {
  upload("secret", "text/plain");
  // The bare id lets the cases below pair a valid id with a wrong server name or a damaged ending.
  const auto id = path_of(upload("x", "text/plain")).substr(std::string("velmora.local/").size());
  // Each address decodes to a server name or id that has no row. The valid id followed by "%00"
  // checks that the lookup does not stop at a zero byte, and the shortened id with "%25" checks
  // that a percent sign does not act as a wildcard.
  for (const std::string& path : std::vector<std::string>{"velmora.local/unknown", "other.server/" + id, "velmora.local/..%2F..%2Fetc%2Fpasswd", "..%2Fvelmora.local/" + id,
        "velmora.local/%2E%2E", "velmora.local/" + id + "%00", "velmora.local/" + id.substr(0, 10) + "%25"}) {
    const auto r = download(path);
    EXPECT_EQ(r.code(), 404) << path;
    EXPECT_EQ(r.body["errcode"], "M_NOT_FOUND") << path;
  }
  // Literal slashes give more segments than either download route has, so only the status is
  // checked here, not the media error code.
  EXPECT_EQ(download("velmora.local/../../etc/passwd").code(), 404);
}

TEST_F(Media, ThumbnailsScaleOrCropWithoutEnlarging) {
  const auto png = path_of(upload(image(400, 200, "png"), "image/png"));
  const auto jpeg = path_of(upload(image(400, 200, "jpeg"), "image/jpeg"));
  // For a 400x200 source and a 100x100 box the factors are 0.25 and 0.5; scale takes the smaller
  // and gives 100x50. Crop to 64x64 takes the larger, 0.32, giving 128x64, and cuts the width to
  // 64. Factors are capped at 1, so a 600x600 box returns 400x200, and crop to 600x100 keeps the
  // full 400 width and cuts only the height.
  const std::vector<std::tuple<std::string, std::string, std::pair<int, int>>> cases{
      {png, "width=100&height=100&method=scale", {100, 50}},
      {png, "width=100&height=100", {100, 50}},
      {png, "width=64&height=64&method=crop", {64, 64}},
      {png, "width=600&height=600&method=scale", {400, 200}},
      {png, "width=600&height=100&method=crop", {400, 100}},
      {jpeg, "width=96&height=96&method=crop", {96, 96}},
  };
  for (const auto& [path, query, size] : cases) {
    const auto r = thumbnail(path, query);
    ASSERT_EQ(r.code(), 200) << query << r.raw;
    EXPECT_EQ(dimensions(r.raw), size) << query;
  }
  // JPEG input stays JPEG; PNG input comes back as PNG.
  EXPECT_EQ(thumbnail(jpeg, "width=96&height=96").response.content_type, "image/jpeg");
  EXPECT_EQ(thumbnail(png, "width=96&height=96").response.content_type, "image/png");
}

TEST_F(Media, ThumbnailsRefuseBadParametersAndNonImages) {
  const auto png = path_of(upload(image(10, 10, "png"), "image/png"));
  // The rows cover a missing side, zero, a negative, text, a value above 4096 and an unknown
  // method. The image itself is valid, so only the parameters can cause the 400.
  for (const std::string query : std::vector<std::string>{"height=10", "width=10", "width=0&height=10", "width=-5&height=10",
                                  "width=abc&height=10", "width=10&height=99999", "width=10&height=10&method=zoom"}) {
    const auto r = thumbnail(png, query);
    EXPECT_EQ(r.code(), 400) << query;
    EXPECT_EQ(r.body["errcode"], "M_INVALID_PARAM") << query;
  }
  // The decoder is picked from the declared type, not from the bytes, so the last row, PNG data
  // labelled as JPEG, fails. SVG and plain text have no decoder assigned at all.
  const std::vector<std::pair<std::string, std::string>> not_images{
      {"text/plain", "hello"},
      {"image/png", "not really a png"},
      {"image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"},
      {"image/jpeg", image(10, 10, "png")},
  };
  for (const auto& [type, bytes] : not_images)
    EXPECT_EQ(thumbnail(path_of(upload(bytes, type)), "width=32&height=32").code(), 404) << type;
}

// A PNG of a few hundred bytes whose header claims width x height (RGB, 8 bits): the shape of a
// decompression bomb.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  // Bitwise CRC-32 as PNG uses it. The term 0u - (c & 1u) is all ones when the low bit is set and
  // zero otherwise, so the polynomial is applied only when needed. Readers check this sum, so a
  // wrong one could get the header rejected before its size is read.
  auto crc32 = [](const std::string& data) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char byte : data) {
      c ^= byte;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
  };
  // PNG integers are big-endian: 40000 is 0x9C40 and becomes the bytes 00 00 9C 40.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    // The length field counts the data alone, while the checksum covers type and data together.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
  };
  // The explicit length is needed because the literal contains zero bytes, at which the string
  // would otherwise end. The same holds for the literal below.
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  // zlib stream of a run of zero bytes: rows of black pixels, as far as they go.
  const std::string idat("\x78\xda\xed\xc1\x01\x0d\x00\x00\x00\xc2\xa0\xf7\x4f\x6d\x0e\x37\xa0\x00\x00\x00\x00\x00\x00\x00\x00\x00\xbe\x0d\x21\x00\x00\x01", 32);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

TEST(Thumbnail, AnImageDeclaringTooManyPixelsIsRefusedFromItsHeader) {
  // 40000 x 40000 is 1.6 billion pixels, far above the 32 million that make_thumbnail accepts.
  const auto bomb = png_claiming(40000, 40000);
  ASSERT_LT(bomb.size(), 1024u);
  // Checking the declared size first shows that the header was read properly. The empty thumbnail
  // below could otherwise also come from a file rejected as malformed.
  const auto declared = image_size("image/png", bomb);
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->width, 40000);
  EXPECT_EQ(declared->height, 40000);
  EXPECT_FALSE(make_thumbnail("image/png", bomb, 32, 32, ThumbnailMethod::scale));

  // The counterpart: an ordinary JPEG reports its true size through the same header-only path.
  const auto photo = image_size("image/jpeg", image(400, 200, "jpeg"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->width, 400);
  EXPECT_EQ(photo->height, 200);
  // No header is ever recognised in these bytes, so the size callback does not run and the result
  // stays empty.
  EXPECT_FALSE(image_size("image/png", "not an image"));
}

}  // namespace
}  // namespace devstack::media
