// IMA ADPCM: 32-bit little-endian words of eight 4-bit codes, low nibble first, one block
// for the whole sound, the initial state in the codec header.
#include "codecs/codecs.h"

namespace {


struct Channel {
  int32_t predictor;
  int32_t index;
};

inline int32_t ClampIndex(int32_t index) { return index < 0 ? 0 : (index > 88 ? 88 : index); }

// The bit-sum difference (step/8, plus step, step/2, step/4 for bits 4, 2, 1), which is what
// the common decoders compute and what an encoder must track.
inline int16_t DecodeCode(Channel& c, uint32_t code) {
  const int32_t step = kImaStepTable[static_cast<size_t>(c.index)];
  int32_t diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  int32_t p = (code & 8) ? c.predictor - diff : c.predictor + diff;
  p = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
  c.predictor = p;
  c.index = ClampIndex(c.index + kImaIndexTable[code]);
  return static_cast<int16_t>(p);
}

inline uint32_t LoadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreSample(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

inline size_t Room(const uint8_t* from, const uint8_t* end) {
  return (from && end > from) ? static_cast<size_t>(end - from) : 0;
}

// One body for both layouts; everything runs in locals and the state is touched only at the
// start, the end and the loop point.
template <bool kStereo>
void Decode(ImaStreamState& s, int32_t loopFlag) {
  constexpr uint32_t kCoded = kStereo ? 8 : 4;
  constexpr uint32_t kDecoded = kStereo ? 32 : 16;
  Channel left{s.predictor, ClampIndex(s.stepIndex)};
  Channel right{s.rightPredictor, ClampIndex(s.rightStepIndex)};
  if (s.codedPosition == 0) {
    left = {s.header.predictor, ClampIndex(s.header.stepIndex)};
    right = {s.header.rightPredictor, left.index};
  }
  const uint8_t* src = s.source;
  uint8_t* dst = s.destination;
  uint32_t position = s.codedPosition;
  uint32_t toProduce = s.bytesToProduce;
  const uint32_t codedLength = s.header.codedLength;
  const uint32_t loopStart = s.header.loopStart;

  while (toProduce >= kDecoded && Room(src, s.sourceEnd) >= kCoded && Room(dst, s.destinationEnd) >= kDecoded) {
    if (position == loopStart) {
      s.loopPredictor = left.predictor;
      s.loopStepIndex = left.index;
      s.loopRightPredictor = right.predictor;
      s.loopRightStepIndex = right.index;
    }
    if constexpr (kStereo) {
      const uint32_t l = LoadWord(src);
      const uint32_t r = LoadWord(src + 4);
      for (int i = 0; i < 8; ++i) {
        StoreSample(dst + 4 * i, DecodeCode(left, (l >> (4 * i)) & 15));
        StoreSample(dst + 4 * i + 2, DecodeCode(right, (r >> (4 * i)) & 15));
      }
    } else {
      const uint32_t w = LoadWord(src);
      for (int i = 0; i < 8; ++i) StoreSample(dst + 2 * i, DecodeCode(left, (w >> (4 * i)) & 15));
    }
    src += kCoded;
    dst += kDecoded;
    position += kCoded;
    toProduce -= kDecoded;
    if (position == codedLength) {
      left = {s.loopPredictor, s.loopStepIndex};
      right = {s.loopRightPredictor, s.loopRightStepIndex};
      const uint32_t back = position - loopStart;
      position = loopStart;
      if (loopFlag) {
        // A rewind that would leave the data held in memory ends the decode instead.
        if (!s.sourceBegin || src < s.sourceBegin || static_cast<size_t>(src - s.sourceBegin) < back) {
          src = nullptr;
        } else {
          src -= back;
        }
      }
    }
  }
  s.source = src ? src : s.sourceEnd;
  s.destination = dst;
  s.codedPosition = position;
  s.bytesToProduce = toProduce;
  s.predictor = left.predictor;
  s.stepIndex = left.index;
  s.rightPredictor = right.predictor;
  s.rightStepIndex = right.index;
}

}  // namespace

bool ValidImaHeader(const SoundCodecHeader& h, bool stereo) {
  const uint32_t word = stereo ? 8 : 4;
  if (h.codedLength == 0 || h.codedLength % word != 0) return false;
  if (h.codedLength > UINT32_MAX / 4 || h.decodedLength != 4 * h.codedLength) return false;
  // A loop start at the coded end is how a file says it plays once (its loop is empty).
  if (h.loopStart % word != 0 || h.loopStart > h.codedLength) return false;
  return h.stepIndex <= 88;
}

void ImaDecodeMono(ImaStreamState& state, int32_t loopFlag) { Decode<false>(state, loopFlag); }
void ImaDecodeStereo(ImaStreamState& state, int32_t loopFlag) { Decode<true>(state, loopFlag); }
