// Lookup and decompression of every asset of the table compiled into the shell.
//   Lookup/<key>:      the perfect-hash find of an exact key
//   Resolve/<key>:     the request-path resolution (trailing "/", percent-decoding, fallbacks)
//   Decompress/<key>:  Brotli decompression into the served bytes (bytes/s = served bytes)
//   Reference/<key>:   baseline: the bare Brotli decoder into a buffer allocated once
#include "lib/asset_table.hpp"
#include "lib/resolver.hpp"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <vector>

#include <string>

namespace {

void lookup(benchmark::State& state, std::string key) {
  for (auto _ : state) benchmark::DoNotOptimize(velmora::assets::find(key));
}

void resolve_path(benchmark::State& state, std::string key) {
  for (auto _ : state) benchmark::DoNotOptimize(velmora::resolve_key(key));
}

void decompress(benchmark::State& state, const velmora::assets::entry* entry) {
  for (auto _ : state) {
    auto bytes = velmora::decompress(*entry);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry->size));
}

void reference(benchmark::State& state, const velmora::assets::entry* entry) {
  std::vector<uint8_t> out(entry->size);
  for (auto _ : state) {
    size_t size = out.size();
    benchmark::DoNotOptimize(BrotliDecoderDecompress(entry->stored_size, entry->data, &size, out.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry->size));
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& entry : velmora::assets::all()) {
    const std::string key(entry.key);
    benchmark::RegisterBenchmark(("Lookup" + key).c_str(), lookup, key);
    benchmark::RegisterBenchmark(("Resolve" + key).c_str(), resolve_path, key);
    benchmark::RegisterBenchmark(("Decompress" + key).c_str(), decompress, &entry);
    benchmark::RegisterBenchmark(("Reference" + key).c_str(), reference, &entry);
  }
  // A client-side route: every fallback step, then the document.
  benchmark::RegisterBenchmark("Resolve/settings (fallback)", resolve_path, std::string("/settings"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
