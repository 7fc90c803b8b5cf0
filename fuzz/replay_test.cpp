// Replays every saved fuzz input (corpus/<target>/*: the seeds and any input that once crashed)
// through the fuzz entry points, so what the fuzzer found stays fixed. A crash fails the run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int fuzz_http(const std::uint8_t* data, std::size_t size);
int fuzz_asset_path(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const std::string& target, int (*entry)(const std::uint8_t*, std::size_t)) {
  int count = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::string(VELMORA_FUZZ_CORPUS) + "/" + target)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().string());
    entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  return count;
}

TEST(FuzzReplay, HttpInputsThroughTheLocalStack) { EXPECT_GT(replay("http", fuzz_http), 0); }

TEST(FuzzReplay, RequestPathsThroughTheAssetResolver) { EXPECT_GT(replay("assets", fuzz_asset_path), 0); }

}  // namespace
