// Lookup and decompression of every asset of the table compiled into the shell.
//   Lookup/<key>:      the perfect-hash find of an exact key
//   Resolve/<key>:     the request-path resolution (trailing "/", percent-decoding, fallbacks)
//   Decompress/<key>:  Brotli decompression into the served bytes (bytes/s = served bytes)
#include "lib/asset_table.hpp"
#include "lib/resolver.hpp"

#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char** argv) {
  for (const auto& entry : velmora::assets::all()) {
    const std::string key(entry.key);
    benchmark::RegisterBenchmark(("Lookup" + key).c_str(), lookup, key);
    benchmark::RegisterBenchmark(("Resolve" + key).c_str(), resolve_path, key);
    benchmark::RegisterBenchmark(("Decompress" + key).c_str(), decompress, &entry);
  }
  // A client-side route: every fallback step, then the document.
  benchmark::RegisterBenchmark("Resolve/settings (fallback)", resolve_path, std::string("/settings"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
