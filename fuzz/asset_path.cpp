// Fuzz target: the desktop shell's mapping from a request path of the application origin to an
// embedded asset (percent-decoding, fallbacks, decompression), over the shell's fixture table.
#include "lib/resolver.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

int fuzz_asset_path(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  velmora::resolve_error why{};
  const auto asset = velmora::resolve(path, &why);
  const auto key = velmora::resolve_key(path);
  // Whatever the path, the answer is a table entry and the same one both ways.
  if (asset.has_value() != key.has_value()) std::abort();
  if (asset && (asset->key != *key || !velmora::assets::find(asset->key))) std::abort();
  // No escape decodes to NUL (a NUL the path itself carries just names no entry).
  if (const auto decoded = velmora::percent_decode(path);
      decoded && path.find('\0') == std::string_view::npos && decoded->find('\0') != std::string::npos)
    std::abort();
  return 0;
}

#ifndef VELMORA_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzz_asset_path(data, size); }
#endif
