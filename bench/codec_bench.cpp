// Decoding speed of the sound codecs: IMA mono and stereo over about a second of output per
// call (the size of a streaming tick's work and more), and GSM over the same blocks through
// our decoder and the reference library's. Figures only; the GSM ratio is the one to quote.
#include <benchmark/benchmark.h>
#include <gsm.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/codecs.h"

namespace {

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void Ima(benchmark::State& state, bool stereo) {
  const uint32_t coded = 44100;  // 176,400 output bytes
  const auto data = Random(coded, 1);
  std::vector<uint8_t> out(4 * coded);
  SoundCodecHeader h;
  h.codec = stereo ? kCodecImaStereo : kCodecImaMono;
  h.codedLength = coded;
  h.decodedLength = 4 * coded;
  for (auto _ : state) {
    ImaStreamState s;
    s.header = h;
    s.sourceBegin = s.source = data.data();
    s.sourceEnd = data.data() + data.size();
    s.destination = out.data();
    s.destinationEnd = out.data() + out.size();
    s.bytesToProduce = h.decodedLength;
    stereo ? ImaDecodeStereo(s, 0) : ImaDecodeMono(s, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * h.decodedLength);
}
void BM_ImaMono(benchmark::State& state) { Ima(state, false); }
void BM_ImaStereo(benchmark::State& state) { Ima(state, true); }
BENCHMARK(BM_ImaMono);
BENCHMARK(BM_ImaStereo);

constexpr size_t kBlocks = 250;  // 80,000 samples: 3.6 s at the sample rate
const std::vector<uint8_t>& GsmBlocks() {
  static const auto blocks = Random(kBlocks * kGsmBlockSize, 2);
  return blocks;
}

void BM_GsmOurs(benchmark::State& state) {
  const auto& coded = GsmBlocks();
  std::vector<uint8_t> out(kBlocks * 640);
  for (auto _ : state) {
    benchmark::DoNotOptimize(GsmDecode16(coded.data(), static_cast<uint32_t>(coded.size()), out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks * kGsmBlockSamples));
}
BENCHMARK(BM_GsmOurs);

// The reference library on the same blocks, with a fresh state per pass as ours has.
void BM_GsmReference(benchmark::State& state) {
  std::vector<uint8_t> coded = GsmBlocks();
  std::vector<gsm_signal> out(kBlocks * kGsmBlockSamples);
  for (auto _ : state) {
    gsm g = gsm_create();
    int one = 1;
    gsm_option(g, GSM_OPT_WAV49, &one);
    for (size_t b = 0; b < kBlocks; ++b) {
      uint8_t* block = coded.data() + b * kGsmBlockSize;
      gsm_decode(g, block, out.data() + b * 320);
      gsm_decode(g, block + 33, out.data() + b * 320 + 160);
    }
    gsm_destroy(g);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks * kGsmBlockSamples));
}
BENCHMARK(BM_GsmReference);

}  // namespace
