// Shared by the codec tests: seeded data, little-endian samples, and IMA wrapped for the
// reference decoder.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/codecs.h"

namespace codec_test {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Runs of all-positive largest codes, all-negative ones, then smallest codes: the predictor
// meets both clamps and the step index climbs to 88 and falls back to 0.
inline std::vector<uint8_t> LimitBytes(size_t words) {
  static const uint8_t kPatterns[] = {0x77, 0xFF, 0x00, 0x77, 0x88, 0xFF, 0x00, 0x08};
  std::vector<uint8_t> out;
  for (size_t w = 0; w < words; ++w) {
    const uint8_t b = kPatterns[(w / 48) % sizeof kPatterns];
    for (int i = 0; i < 4; ++i) out.push_back(b);
  }
  return out;
}

inline std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t from = 0) {
  std::vector<int16_t> out;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8)));
  return out;
}

inline SoundCodecHeader ImaHeader(bool stereo, uint32_t coded, uint32_t loopStart, int16_t predictor,
                                  uint8_t stepIndex, int16_t rightPredictor) {
  SoundCodecHeader h;
  h.codec = stereo ? kCodecImaStereo : kCodecImaMono;
  h.codedLength = coded;
  h.decodedLength = 4 * coded;
  h.loopStart = loopStart;
  h.predictor = predictor;
  h.stepIndex = stepIndex;
  h.rightPredictor = rightPredictor;
  return h;
}

// A state ready to decode the coded bytes whole into out.
inline ImaStreamState ImaStart(const SoundCodecHeader& h, const std::vector<uint8_t>& coded,
                               std::vector<uint8_t>& out, uint32_t bytesToProduce) {
  ImaStreamState s;
  s.header = h;
  s.sourceBegin = s.source = coded.data();
  s.sourceEnd = coded.data() + coded.size();
  s.destination = out.data();
  s.destinationEnd = out.data() + out.size();
  s.bytesToProduce = bytesToProduce;
  return s;
}

}  // namespace codec_test
