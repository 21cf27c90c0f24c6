// Sound files: bare ".S16" records, "S22"/"PSD" packed samples (IMA mono) and ".PMS" music
// (IMA stereo), with an IMA encoder that tracks the game's decoder exactly.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/codecs.h"

namespace datakit {

// Field overrides for damaged-header fixtures; an unset field keeps the consistent value.
struct SoundHeaderOverrides {
  std::optional<uint32_t> codec = {};
  std::optional<uint32_t> codedLength = {};
  std::optional<uint32_t> decodedLength = {};
  std::optional<uint32_t> loopStart = {};
  std::optional<uint8_t> stepIndex = {};
  std::optional<int16_t> predictor = {};
  std::optional<int16_t> rightPredictor = {};
  std::optional<uint32_t> recordLength = {};
  std::optional<uint32_t> recordLoopStart = {};
  std::optional<uint32_t> recordLoopLength = {};
};

// IMA codes for the samples (mono, or interleaved left/right), starting from the given
// predictor(s) and step index: 4-bit codes, low nibble first, one word of eight codes per
// channel in turn. The sample count must fill whole words (8 mono, 16 stereo values).
std::vector<uint8_t> ImaEncode(const std::vector<int16_t>& samples, bool stereo, int16_t predictor,
                               int16_t rightPredictor, uint8_t stepIndex);

// u32 length, u32 loop start, u32 loop length (bytes), then the samples.
std::vector<uint8_t> S16File(const std::vector<int16_t>& samples, uint32_t loopStart = 0, uint32_t loopLength = 0,
                             const SoundHeaderOverrides& overrides = {});

// Codec 50: codec header, record header, IMA mono codes from byte 36. The samples are padded
// with zeros to a whole word; the record length is the samples given, in bytes; the codec
// loop start is the record's loop start on the word at or before it.
std::vector<uint8_t> PackedSampleFile(const std::vector<int16_t>& samples, uint32_t loopStart = 0,
                                      uint32_t loopLength = 0, const SoundHeaderOverrides& overrides = {});

// Codec 51: codec header, then IMA stereo codes from byte 24; interleaved frames padded to a
// whole word pair; the loop start given in frames, moved down to a word pair. A loop start at
// or past the end (kPlayOnce) codes music played once: the loop start is the coded length.
inline constexpr uint32_t kPlayOnce = UINT32_MAX;
std::vector<uint8_t> MusicFile(const std::vector<int16_t>& interleaved, uint32_t loopStartFrame = 0,
                               const SoundHeaderOverrides& overrides = {});

}  // namespace datakit
