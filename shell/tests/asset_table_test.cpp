// The table compiled into the program holds exactly the front end's build output.
#include "lib/asset_table.hpp"
#include "lib/resolver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so sizes and contents can be compared exactly. A file
// that cannot be opened reads as empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Works in both directions: each table entry is compared with its file, then the two sets of keys
// are compared, which also catches a built file that the table lacks.
TEST(AssetTable, HoldsEveryFileOfTheFrontEndBuildByteForByte) {
  const fs::path dist = VELMORA_DIST_DIR;
  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    // Builds the key the table uses, the path below dist with forward slashes and a leading one:
    // dist/js/a.js becomes /js/a.js.
    if (item.is_regular_file()) on_disk.insert("/" + fs::relative(item.path(), dist).generic_string());
  }
  // A directory without a built front end ends the test here, before the table is compared with
  // it.
  ASSERT_TRUE(on_disk.contains("/index.html"));

  std::set<std::string> in_table;
  for (const auto& entry : assets::all()) {
    in_table.emplace(entry.key);
    // Compares addresses, not contents: find must return this very entry. Two entries under one
    // key, which the set would merge, therefore cannot both pass.
    ASSERT_EQ(assets::find(entry.key), &entry) << entry.key;
    const auto served = resolve(entry.key);
    ASSERT_TRUE(served.has_value()) << entry.key;
    // The leading slash has to go, because joining dist with an absolute path would discard dist.
    const auto expected = read_file(dist / entry.key.substr(1));
    EXPECT_EQ(served->body.size(), expected.size()) << entry.key;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(served->body == expected) << entry.key << " differs from the build output";
    EXPECT_EQ(served->media_type, media_type_for(entry.key));
    // The 16 bytes leave room for small files that do not shrink: a 10-byte file may take up to
    // 25.
    EXPECT_LT(entry.stored_size, entry.size + 16) << entry.key;  // stored compressed
  }
  EXPECT_EQ(in_table, on_disk);
}

TEST(AssetTable, FrameFilesHaveTheirMediaTypes) {
  const std::pair<const char*, const char*> frame[] = {
      {"/index.html", "text/html"}, {"/manifest.json", "application/json"}, {"/favicon.svg", "image/svg+xml"}};
  for (const auto& [key, type] : frame) {
    const auto served = resolve(key);
    ASSERT_TRUE(served.has_value()) << key;
    EXPECT_EQ(served->media_type, type);
  }
  for (const auto& entry : assets::all()) {
    if (entry.key.ends_with(".js")) EXPECT_EQ(media_type_for(entry.key), "text/javascript");
    if (entry.key.ends_with(".css")) EXPECT_EQ(media_type_for(entry.key), "text/css");
  }
}

// Lookup is by exact key, so a missing leading slash, a shortened name, other letter case and a
// trailing slash each have to miss.
TEST(AssetTable, UnknownKeysAreAbsent) {
  for (const char* key : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_EQ(assets::find(key), nullptr) << key;
  }
}

}  // namespace
}  // namespace velmora
