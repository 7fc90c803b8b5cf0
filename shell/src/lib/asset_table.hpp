// The front end, compiled into the executable: a read-only map from request path to the file's
// Brotli-compressed bytes. The table and its perfect-hash lookup are generated at build time from
// frontend/dist (tools/asset_table_gen.cpp + gperf), so nothing is built or allocated at start.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velmora::assets {

struct entry {
  std::string_view key;        // absolute path with a leading "/"
  const unsigned char* data;   // Brotli stream
  std::size_t stored_size;     // bytes of the Brotli stream
  std::size_t size;            // bytes after decompression
};

// The entry stored under exactly this key, or nullptr.
const entry* find(std::string_view key) noexcept;

// Every entry, in key order.
std::span<const entry> all() noexcept;

}  // namespace velmora::assets
