// The codec header and the unpacking of a whole packed sample into a sound record.
#include <cstring>

#include "codecs/codecs.h"

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int16_t Load16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }
void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Store16(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

// The unpacker's one state, as the game keeps it.
ImaStreamState UnpackState;

// Clears the record header when it fits, so a caller that ignores the returned 0 finds a sound of
// length zero. A null output is accepted.
uint32_t Refuse(uint8_t* output, size_t capacity) {
  if (output && capacity >= kSoundRecordHeaderSize) std::memset(output, 0, kSoundRecordHeaderSize);
  return 0;
}

// A record whose loop leaves its samples would have the channels read past them.
bool RecordFits(uint32_t length, uint32_t loopStart, uint32_t loopLength) {
  // The first test keeps the subtraction from wrapping, and no sum is formed that could overflow.
  // With length 1000 and loop start 800, a loop of 200 fits and 201 does not.
  return loopStart <= length && loopLength <= length - loopStart;
}

}  // namespace

bool ReadSoundCodecHeader(const uint8_t* bytes, size_t size, SoundCodecHeader& h) {
  // On failure h is left as it was.
  if (!bytes || size < kSoundCodecHeaderSize) return false;
  h.codec = Load32(bytes);
  h.codedLength = Load32(bytes + 4);
  h.decodedLength = Load32(bytes + 8);
  h.loopStart = Load32(bytes + 12);
  h.predictor = Load16(bytes + 16);
  h.stepIndex = bytes[18];
  h.unused19 = bytes[19];
  h.rightPredictor = Load16(bytes + 20);
  h.unused22[0] = bytes[22];
  h.unused22[1] = bytes[23];
  return true;
}

void WriteSoundCodecHeader(const SoundCodecHeader& h, uint8_t* out) {
  Store32(out, h.codec);
  Store32(out + 4, h.codedLength);
  Store32(out + 8, h.decodedLength);
  Store32(out + 12, h.loopStart);
  Store16(out + 16, h.predictor);
  out[18] = h.stepIndex;
  out[19] = h.unused19;
  Store16(out + 20, h.rightPredictor);
  out[22] = h.unused22[0];
  out[23] = h.unused22[1];
}

uint32_t UnpackSample(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t outputCapacity) {
  // Clearing the state sets codedPosition to 0, which makes the decoder take its first predictor
  // and step index from the header instead of from the previous sound.
  UnpackState = ImaStreamState{};
  // Both headers are known to be present after this test, so the result of ReadSoundCodecHeader
  // needs no check.
  if (!packed || !output || packedSize < kPackedSampleDataOffset || outputCapacity < kSoundRecordHeaderSize)
    return Refuse(output, outputCapacity);
  SoundCodecHeader& h = UnpackState.header;
  ReadSoundCodecHeader(packed, packedSize, h);
  const uint8_t* record = packed + kSoundCodecHeaderSize;
  uint32_t length = Load32(record);
  const uint32_t loopStart = Load32(record + 4);
  const uint32_t loopLength = Load32(record + 8);
  const size_t available = packedSize - kPackedSampleDataOffset;
  // Tested before the coded length is used to form an end pointer or a block count.
  if (h.codedLength > available) return Refuse(output, outputCapacity);
  const uint8_t* coded = packed + kPackedSampleDataOffset;
  uint8_t* samples = output + kSoundRecordHeaderSize;
  const size_t room = outputCapacity - kSoundRecordHeaderSize;

  if (h.codec == kCodecImaMono) {
    // The record may claim fewer bytes than are decoded, since IMA output comes in steps of 16,
    // but not more.
    if (!ValidImaHeader(h, false) || h.decodedLength > room || length > h.decodedLength ||
        !RecordFits(length, loopStart, loopLength))
      return Refuse(output, outputCapacity);
    UnpackState.sourceBegin = UnpackState.source = coded;
    UnpackState.sourceEnd = coded + h.codedLength;
    UnpackState.destination = samples;
    UnpackState.destinationEnd = samples + h.decodedLength;
    UnpackState.bytesToProduce = h.decodedLength;
    // Loop flag 0 keeps the source from being rewound, so the data is decoded once from end to
    // end; looping is left to the record's own fields.
    ImaDecodeMono(UnpackState, 0);
    std::memcpy(output, record, kSoundRecordHeaderSize);
    // Counts all decoded bytes, which can be more than the record's length.
    return static_cast<uint32_t>(kSoundRecordHeaderSize + h.decodedLength);
  }
  if (h.codec == kCodecGsm16) {
    // Only whole blocks that fit are decoded, and the record never claims more than them.
    const size_t needed = (h.codedLength / kGsmBlockSize) * 2 * kGsmBlockSamples;
    if (needed > room) return Refuse(output, outputCapacity);
    // The cut comes before the loop test, so a loop reaching into the removed part is refused.
    // 1300 coded bytes give 20 blocks and 12800 bytes; a claimed 13000 becomes 12800.
    if (length > needed) length = static_cast<uint32_t>(needed);
    if (!RecordFits(length, loopStart, loopLength)) return Refuse(output, outputCapacity);
    const uint32_t decoded = GsmDecode16(coded, h.codedLength, samples, room);
    // They differ when the decoder could not allocate its state and returned 0. With fewer than 65
    // coded bytes both are 0, and an empty record of 12 bytes is returned as a success.
    if (decoded != needed) return Refuse(output, outputCapacity);
    // Written field by field because the length may differ from the packed one.
    Store32(output, length);
    Store32(output + 4, loopStart);
    Store32(output + 8, loopLength);
    return static_cast<uint32_t>(kSoundRecordHeaderSize + decoded);
  }
  // Stereo frames would land over the record header and 8-bit output is not a 16-bit
  // record; any other codec leaves nothing to play.
  return Refuse(output, outputCapacity);
}
