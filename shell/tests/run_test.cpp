// The context thread and the process's failure messages and exit statuses.
#include "lib/embedded_icon.hpp"
#include "lib/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace velmora {
namespace {

// The callable runs on the new thread, and its result is handed back to the caller. The captured
// locals can be read afterwards because the call returns only once that result exists.
TEST(ContextThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // Linux limits a thread name to 16 bytes including the terminating NUL; "context-create" takes
  // 15.
  char name[16] = {};
  const auto ctx = build_context_on_thread([&] {
    pthread_attr_t attr;
    // This reads the attributes of the running thread, so the size checked is the one really in
    // force. The filled attribute object must be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return make_context();
  });
  // 0x800000 is 8 × 1024 × 1024 = 8388608 bytes.
  EXPECT_EQ(stack, 0x800000u);
  EXPECT_STREQ(name, "context-create");
  EXPECT_EQ(ctx.window.title, "Velmora — Veilig communiceren");
  EXPECT_EQ(ctx.id.identifier, "eu.ostrel.velmora");
  EXPECT_EQ(ctx.icon.rgba.size(), 4096u);
}

// An exception thrown on the context thread and a failure to create that thread both end with
// status 101, told apart by message. The second message says 8MiB whatever stack size was passed
// in.
TEST(ContextThread, FailuresEndTheProcessWithTheirMessages) {
  // The threadsafe style runs the test binary anew for the death test instead of continuing in a
  // bare fork, which matters because the tested statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The lambda needs its explicit return type, since a body that only throws would deduce void.
  EXPECT_EXIT(build_context_on_thread([]() -> context { throw std::runtime_error("no table"); }),
              testing::ExitedWithCode(101),
              "^Velmora desktop: the generated context failed during creation: no table\n$");
  // A stack no system can give: the thread cannot be created.
  EXPECT_EXIT(build_context_on_thread(make_context, std::size_t{1} << 62), testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack\n$");
}

// 32 × 32 pixels at four bytes each give the 4096 bytes.
TEST(Context, WindowIconDecodesTo4096BytesOfRgba) {
  const auto icon = decode_png_icon(embedded_icon_png, embedded_icon_png_size);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The emblem is drawn in #3985FF on a transparent ground.
  bool has_emblem_pixel = false, has_transparent_pixel = false;
  // Pixels are four bytes in the order red, green, blue, alpha. The size asserted above keeps i +
  // 3 within the buffer, at most 4095.
  for (size_t i = 0; i < icon.rgba.size(); i += 4) {
    // Full alpha is required, so a half-transparent edge pixel does not count as the emblem.
    if (icon.rgba[i + 3] == 255 && icon.rgba[i] == 0x39 && icon.rgba[i + 1] == 0x85 && icon.rgba[i + 2] == 0xff)
      has_emblem_pixel = true;
    if (icon.rgba[i + 3] == 0) has_transparent_pixel = true;
  }
  EXPECT_TRUE(has_emblem_pixel);
  EXPECT_TRUE(has_transparent_pixel);
  const std::uint8_t not_png[] = {1, 2, 3, 4};
  EXPECT_THROW(decode_png_icon(not_png, sizeof not_png), std::runtime_error);
}

TEST(Context, WindowConfigurationAsDeclared) {
  const auto ctx = make_context();
  const auto& w = ctx.window;
  EXPECT_EQ(w.label, "main");
  // The expected address is built from the configured origin, so the check follows that setting
  // and fixes only the trailing slash.
  EXPECT_EQ(w.url, std::string(ctx.settings.app_origin) + "/");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 800));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(800, 600));
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focused && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.center);
  EXPECT_EQ(w.color_theme, theme::follow_system);
  EXPECT_EQ(ctx.id.description, "Velmora — Veilig communiceren voor de overheid");
  // Vectors compare element by element, so a changed order fails as well as a changed set.
  EXPECT_EQ(ctx.permissions.open_url_schemes, (std::vector<std::string>{"mailto", "tel", "http", "https"}));
}

}  // namespace
}  // namespace velmora
