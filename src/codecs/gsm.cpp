// GSM 06.10 full-rate decoder in its fixed-point arithmetic, for 65-byte blocks of two
// 260-bit frames packed least significant bit first.
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/codecs.h"

namespace {

using Word = int16_t;
constexpr int32_t kMinWord = -32768;
constexpr int32_t kMaxWord = 32767;

// Sums and differences are formed in 32 bits first, so two 16-bit operands cannot overflow before
// the clamp.
inline Word Saturate(int32_t v) {
  return static_cast<Word>(v < kMinWord ? kMinWord : (v > kMaxWord ? kMaxWord : v));
}
inline Word Add(int32_t a, int32_t b) { return Saturate(a + b); }
inline Word Sub(int32_t a, int32_t b) { return Saturate(a - b); }
// Rounded Q15 product; the one overflowing case saturates.
inline Word MultR(int32_t a, int32_t b) {
  if (a == kMinWord && b == kMinWord) return static_cast<Word>(kMaxWord);
  // Adding 16384, half of 2^15, rounds to nearest: 28180 * 1000 gives 860.
  return static_cast<Word>((a * b + 16384) >> 15);
}
// Shifts with the standard's meaning of out-of-range and negative counts.
inline Word Asr(int32_t a, int32_t n) {
  if (n >= 16) return static_cast<Word>(a < 0 ? -1 : 0);
  if (n <= -16) return 0;
  // Multiplying avoids shifting a negative value left; the cast keeps the low 16 bits and does not
  // saturate.
  if (n < 0) return static_cast<Word>(a * (1 << -n));
  return static_cast<Word>(a >> n);
}
inline Word Asl(int32_t a, int32_t n) {
  if (n >= 16) return 0;
  if (n <= -16) return static_cast<Word>(a < 0 ? -1 : 0);
  // Asr gets a count of 1..15 here, so the two shifts never call each other in a circle.
  if (n < 0) return Asr(a, -n);
  return static_cast<Word>(a * (1 << n));
}

// Quantised long-term gains, the APCM normalised mantissas, and the LAR decoding constants.
constexpr std::array<int32_t, 4> kQlb = {3277, 11469, 21299, 32767};
constexpr std::array<int32_t, 8> kFac = {18431, 20479, 22527, 24575, 26623, 28671, 30719, 32767};
constexpr std::array<int32_t, 8> kLarB = {0, 0, 2048, -2560, 94, -1792, -341, -1144};
constexpr std::array<int32_t, 8> kLarMic = {-32, -32, -16, -16, -8, -8, -4, -4};
constexpr std::array<int32_t, 8> kLarInvA = {13107, 13107, 13107, 13107, 19223, 17476, 31454, 29708};
// These widths add up to 36 bits; with four sub-frames of 56 bits (7+2+2+6 and 13 pulses of 3) a
// frame takes 260.
constexpr std::array<int, 8> kLarBits = {6, 6, 5, 5, 4, 4, 3, 3};

struct Frame {
  std::array<int32_t, 8> larc;
  std::array<int32_t, 4> nc, bc, mc, xmaxc;
  std::array<std::array<int32_t, 13>, 4> xmc;
};

// Carried from frame to frame and block to block within one Decode call. larpp[j] holds the latest
// ratios. nrp starts at 40 so that a bad first lag still has a usable fallback. v has nine entries
// because the filter writes one place above the one it reads.
struct GsmState {
  std::array<Word, 160> dp{};      // reconstructed long-term residual history
  std::array<std::array<Word, 8>, 2> larpp{};
  int j = 0;
  int32_t nrp = 40;
  std::array<Word, 9> v{};
  Word msr = 0;
};

class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t bit) : bytes_(bytes), bit_(bit) {}
  // There is no bounds check: the caller must supply a whole 65-byte block. The first bit read
  // becomes bit 0 of the value.
  int32_t Take(int n) {
    int32_t value = 0;
    for (int i = 0; i < n; ++i, ++bit_) value |= ((bytes_[bit_ >> 3] >> (bit_ & 7)) & 1) << i;
    return value;
  }

 private:
  const uint8_t* bytes_;
  size_t bit_;
};

Frame Unpack(const uint8_t* block, size_t firstBit) {
  BitReader in(block, firstBit);
  Frame f{};
  // The order of the reads is the layout of the frame; moving one shifts all the fields after it.
  for (size_t i = 0; i < 8; ++i) f.larc[i] = in.Take(kLarBits[i]);
  for (size_t k = 0; k < 4; ++k) {
    f.nc[k] = in.Take(7);
    f.bc[k] = in.Take(2);
    f.mc[k] = in.Take(2);
    f.xmaxc[k] = in.Take(6);
    for (auto& x : f.xmc[k]) x = in.Take(3);
  }
  return f;
}

// RPE decoding: the block maximum into exponent and mantissa, the inverse APCM quantiser,
// then the 13 pulses on their grid.
void RpeDecode(int32_t xmaxc, int32_t mc, const std::array<int32_t, 13>& xmc, std::array<Word, 40>& erp) {
  int32_t exp = 0;
  if (xmaxc > 15) exp = (xmaxc >> 3) - 1;
  int32_t mant = xmaxc - (exp << 3);
  // The padding loop below would reach the same pair from zero (1, 3, 7, 15 in four steps).
  if (mant == 0) {
    exp = -4;
    mant = 7;
  } else {
    // Small maxima are padded with ones until the mantissa lies in 8..15, then 8 is taken off to
    // index kFac: 5 becomes 11 with exp -1, so index 3.
    while (mant <= 7) {
      mant = mant << 1 | 1;
      --exp;
    }
    mant -= 8;
  }
  const int32_t fac = kFac[static_cast<size_t>(mant)];
  // For xmaxc 45, exp is 4, mant 5, shift 2 and round 2; a pulse code of 6 becomes 20480, then
  // 17919 after the product, and 4480 in erp. For xmaxc 63 the shift is 0, and Asl with count -1
  // makes the rounding term 0.
  const int32_t shift = Sub(6, exp);
  const int32_t round = Asl(1, Sub(shift, 1));
  // Only 13 of the 40 places are written below, and the caller reuses the array between
  // sub-frames.
  erp.fill(0);
  for (size_t i = 0; i < 13; ++i) {
    int32_t x = (xmc[i] * 2 - 7) * 4096;
    x = MultR(fac, x);
    x = Add(x, round);
    // mc is 0..3, so the last pulse lands at 39 at most.
    erp[static_cast<size_t>(mc) + 3 * i] = Asr(x, shift);
  }
}

void LongTermSynthesis(GsmState& s, int32_t ncr, int32_t bcr, const std::array<Word, 40>& erp) {
  // A lag outside 40..120 is replaced by the last good one. The range keeps the index below within
  // 0..119, so the loop never reads a sample it has just written.
  const int32_t nr = (ncr < 40 || ncr > 120) ? s.nrp : ncr;
  s.nrp = nr;
  const int32_t brp = kQlb[static_cast<size_t>(bcr)];
  // dp[120..159] receives this sub-frame; dp[0..119] is the history it looks back into.
  for (int k = 0; k < 40; ++k) {
    const Word drpp = MultR(brp, s.dp[static_cast<size_t>(120 + k - nr)]);
    s.dp[static_cast<size_t>(120 + k)] = Add(erp[static_cast<size_t>(k)], drpp);
  }
}

void DecodeLars(const std::array<int32_t, 8>& larc, std::array<Word, 8>& larpp) {
  for (size_t i = 0; i < 8; ++i) {
    // Code 40 for the first ratio gives 8 * 1024 = 8192, then 3277 after the product, and 6554
    // when doubled.
    int32_t t = Add(larc[i], kLarMic[i]) * 1024;
    t = Sub(t, kLarB[i] * 2);
    t = MultR(kLarInvA[i], t);
    larpp[i] = Add(t, t);
  }
}

void LarToRp(std::array<Word, 8>& lar) {
  for (auto& x : lar) {
    const bool negative = x < 0;
    const int32_t t = negative ? (x == kMinWord ? kMaxWord : -x) : x;
    // The three pieces meet at their borders: 11059 maps to 22118 and 20070 to 31129 by either
    // neighbouring rule. The last piece saturates at 32767.
    const int32_t r = t < 11059 ? t << 1 : (t < 20070 ? t + 11059 : Add(t >> 2, 26112));
    x = static_cast<Word>(negative ? -r : r);
  }
}

void ShortTermSynthesis(GsmState& s, const std::array<Word, 8>& rp, const Word* wt, Word* sr, int count) {
  auto& v = s.v;
  for (int n = 0; n < count; ++n) {
    int32_t sri = wt[n];
    // The lattice runs from the highest stage down, because v[ii + 1] needs the value v[ii] had at
    // the previous sample, which the next step overwrites.
    for (int i = 7; i >= 0; --i) {
      const auto ii = static_cast<size_t>(i);
      sri = Sub(sri, MultR(rp[ii], v[ii]));
      v[ii + 1] = Add(v[ii], MultR(rp[ii], sri));
    }
    sr[n] = v[0] = static_cast<Word>(sri);
  }
}

void DecodeFrame(GsmState& s, const Frame& f, Word* out) {
  std::array<Word, 160> wt;
  std::array<Word, 40> erp;
  for (size_t k = 0; k < 4; ++k) {
    RpeDecode(f.xmaxc[k], f.mc[k], f.xmc[k], erp);
    LongTermSynthesis(s, f.nc[k], f.bc[k], erp);
    // The sub-frame must be saved before the history slides down by 40; the ranges of the slide
    // overlap, hence memmove.
    std::memcpy(wt.data() + 40 * k, s.dp.data() + 120, 40 * sizeof(Word));
    std::memmove(s.dp.data(), s.dp.data() + 40, 120 * sizeof(Word));
  }

  // The log-area ratios move from the previous frame's to this one's over four segments.
  const auto& previous = s.larpp[static_cast<size_t>(s.j)];
  // The reference above was bound before this flip, so the old ratios survive while the other slot
  // is filled. In the first frame they are zero.
  s.j ^= 1;
  auto& current = s.larpp[static_cast<size_t>(s.j)];
  DecodeLars(f.larc, current);
  struct Segment {
    int start, count;
  };
  constexpr Segment kSegments[4] = {{0, 13}, {13, 14}, {27, 13}, {40, 120}};
  for (int seg = 0; seg < 4; ++seg) {
    std::array<Word, 8> lar;
    for (size_t i = 0; i < 8; ++i) {
      const int32_t a = previous[i], b = current[i];
      // With a = 400 and b = 800 the four segments use 500, 600, 700 and 800.
      switch (seg) {
        case 0: lar[i] = Add(Add(a >> 2, b >> 2), a >> 1); break;
        case 1: lar[i] = Add(a >> 1, b >> 1); break;
        case 2: lar[i] = Add(Add(a >> 2, b >> 2), b >> 1); break;
        default: lar[i] = static_cast<Word>(b); break;
      }
    }
    // Converts the blended copy only; larpp must stay in ratio form for the next frame's blend.
    LarToRp(lar);
    const Segment g = kSegments[seg];
    ShortTermSynthesis(s, lar, wt.data() + g.start, out + g.start, g.count);
  }

  // De-emphasis, upscaling, and the three low bits cleared.
  Word msr = s.msr;
  for (int k = 0; k < 160; ++k) {
    msr = Add(out[k], MultR(msr, 28180));
    // msr keeps the value before doubling, as the next sample's feedback needs it. A value of 1003
    // goes out as 2000.
    out[k] = static_cast<Word>(Add(msr, msr) & ~7);
  }
  s.msr = msr;
}

template <bool kEightBit>
uint32_t Decode(const uint8_t* coded, uint32_t codedLength, uint8_t* output, size_t capacity) {
  constexpr size_t kBlockBytes = kEightBit ? kGsmBlockSamples : 2 * kGsmBlockSamples;
  if (!coded || !output) return 0;
  size_t blocks = codedLength / kGsmBlockSize;
  // 200 coded bytes hold 3 blocks, the 5 left over being ignored; with room for 1300 bytes of
  // 16-bit output, 2 are decoded and 1280 is returned.
  if (capacity / kBlockBytes < blocks) blocks = capacity / kBlockBytes;
  if (blocks == 0) return 0;
  // A fresh state per call, so a sound cannot be decoded in pieces across calls without losing its
  // history.
  std::unique_ptr<GsmState> state(new (std::nothrow) GsmState);
  if (!state) return 0;
  std::array<Word, 320> samples;
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* block = coded + b * kGsmBlockSize;
    DecodeFrame(*state, Unpack(block, 0), samples.data());
    // The second frame starts in the middle of byte 32, which both frames share.
    DecodeFrame(*state, Unpack(block, 260), samples.data() + 160);
    uint8_t* out = output + b * kBlockBytes;
    for (size_t i = 0; i < 320; ++i) {
      const auto u = static_cast<uint16_t>(samples[i]);
      if constexpr (kEightBit) {
        // Keeps the high byte and flips its sign bit, giving unsigned samples with silence at 128.
        out[i] = static_cast<uint8_t>((u >> 8) ^ 0x80);
      } else {
        out[2 * i] = static_cast<uint8_t>(u);
        out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
      }
    }
  }
  return static_cast<uint32_t>(blocks * kBlockBytes);
}

}  // namespace

uint32_t GsmDecode16(const uint8_t* coded, uint32_t codedLength, uint8_t* output, size_t outputCapacity) {
  return Decode<false>(coded, codedLength, output, outputCapacity);
}

uint32_t GsmDecode8(const uint8_t* coded, uint32_t codedLength, uint8_t* output, size_t outputCapacity) {
  return Decode<true>(coded, codedLength, output, outputCapacity);
}
