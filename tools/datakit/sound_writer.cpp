#include "datakit/sound_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace datakit {
namespace {


struct Channel {
  int32_t predictor;
  int32_t index;
};

// Picks the code greedily by the bits of the difference, then reconstructs the sample as
// the decoder will, so encoder and decoder never drift apart.
uint32_t EncodeOne(Channel& c, int32_t sample) {
  const int32_t step = kImaStepTable[static_cast<size_t>(c.index)];
  int32_t diff = sample - c.predictor;
  uint32_t code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  int32_t part = step;
  for (uint32_t bit = 4; bit; bit >>= 1, part >>= 1) {
    if (diff >= part) {
      code |= bit;
      diff -= part;
    }
  }
  int32_t delta = step >> 3;
  if (code & 4) delta += step;
  if (code & 2) delta += step >> 1;
  if (code & 1) delta += step >> 2;
  int32_t p = (code & 8) ? c.predictor - delta : c.predictor + delta;
  c.predictor = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
  c.index += kImaIndexTable[code & 15];
  c.index = c.index < 0 ? 0 : (c.index > 88 ? 88 : c.index);
  return code;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ApplyHeader(SoundCodecHeader& h, const SoundHeaderOverrides& o) {
  if (o.codec) h.codec = *o.codec;
  if (o.codedLength) h.codedLength = *o.codedLength;
  if (o.decodedLength) h.decodedLength = *o.decodedLength;
  if (o.loopStart) h.loopStart = *o.loopStart;
  if (o.stepIndex) h.stepIndex = *o.stepIndex;
  if (o.predictor) h.predictor = *o.predictor;
  if (o.rightPredictor) h.rightPredictor = *o.rightPredictor;
}

// Written here rather than by the game's code, so fixtures do not depend on the reader.
std::vector<uint8_t> HeaderBytes(const SoundCodecHeader& h) {
  std::vector<uint8_t> out;
  Put32(out, h.codec);
  Put32(out, h.codedLength);
  Put32(out, h.decodedLength);
  Put32(out, h.loopStart);
  const auto p = static_cast<uint16_t>(h.predictor), r = static_cast<uint16_t>(h.rightPredictor);
  out.insert(out.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), h.stepIndex, 0,
                         static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), 0, 0});
  return out;
}

}  // namespace

std::vector<uint8_t> ImaEncode(const std::vector<int16_t>& samples, bool stereo, int16_t predictor,
                               int16_t rightPredictor, uint8_t stepIndex) {
  const size_t perWord = stereo ? 16 : 8;
  if (samples.size() % perWord != 0) throw std::invalid_argument("ImaEncode: not a whole number of words");
  if (stepIndex > 88) throw std::invalid_argument("ImaEncode: step index above 88");
  Channel left{predictor, stepIndex}, right{rightPredictor, stepIndex};
  std::vector<uint8_t> out;
  out.reserve(samples.size() / 2);
  for (size_t at = 0; at < samples.size(); at += perWord) {
    for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
      Channel& c = ch == 0 ? left : right;
      uint32_t word = 0;
      for (size_t i = 0; i < 8; ++i) {
        const size_t index = stereo ? at + 2 * i + static_cast<size_t>(ch) : at + i;
        word |= EncodeOne(c, samples[index]) << (4 * i);
      }
      Put32(out, word);
    }
  }
  return out;
}

std::vector<uint8_t> S16File(const std::vector<int16_t>& samples, uint32_t loopStart, uint32_t loopLength,
                             const SoundHeaderOverrides& o) {
  std::vector<uint8_t> out;
  out.reserve(12 + 2 * samples.size());
  Put32(out, o.recordLength.value_or(static_cast<uint32_t>(2 * samples.size())));
  Put32(out, o.recordLoopStart.value_or(loopStart));
  Put32(out, o.recordLoopLength.value_or(loopLength));
  for (int16_t s : samples) {
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return out;
}

std::vector<uint8_t> PackedSampleFile(const std::vector<int16_t>& samples, uint32_t loopStart, uint32_t loopLength,
                                      const SoundHeaderOverrides& o) {
  std::vector<int16_t> padded = samples;
  padded.resize((samples.size() + 7) / 8 * 8, 0);
  if (padded.empty()) padded.resize(8, 0);
  SoundCodecHeader h;
  h.codec = kCodecImaMono;
  h.codedLength = static_cast<uint32_t>(padded.size() / 2);
  h.decodedLength = static_cast<uint32_t>(padded.size() * 2);
  h.loopStart = std::min(loopStart / 4 / 4 * 4, h.codedLength - 4);
  ApplyHeader(h, o);
  const auto codes = ImaEncode(padded, false, h.predictor, 0, o.stepIndex ? std::min<uint8_t>(*o.stepIndex, 88) : 0);
  std::vector<uint8_t> out = HeaderBytes(h);
  Put32(out, o.recordLength.value_or(static_cast<uint32_t>(2 * samples.size())));
  Put32(out, o.recordLoopStart.value_or(loopStart));
  Put32(out, o.recordLoopLength.value_or(loopLength));
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

std::vector<uint8_t> MusicFile(const std::vector<int16_t>& interleaved, uint32_t loopStartFrame,
                               const SoundHeaderOverrides& o) {
  std::vector<int16_t> padded = interleaved;
  padded.resize((interleaved.size() + 15) / 16 * 16, 0);
  if (padded.empty()) padded.resize(16, 0);
  SoundCodecHeader h;
  h.codec = kCodecImaStereo;
  h.codedLength = static_cast<uint32_t>(padded.size() / 2);
  h.decodedLength = static_cast<uint32_t>(padded.size() * 2);
  // One coded byte per stereo frame: the coded length is the padded frame count.
  h.loopStart = loopStartFrame >= h.codedLength ? h.codedLength : loopStartFrame / 8 * 8;
  ApplyHeader(h, o);
  const auto codes = ImaEncode(padded, true, h.predictor, h.rightPredictor,
                               o.stepIndex ? std::min<uint8_t>(*o.stepIndex, 88) : 0);
  std::vector<uint8_t> out = HeaderBytes(h);
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

}  // namespace datakit
