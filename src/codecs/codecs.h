// Packed sounds: the 24-byte codec header, the IMA ADPCM decoders (samples, music streams,
// film sound), the GSM 06.10 full-rate decoder (samples) and the unpacking of a packed
// sample into a sound record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The IMA ADPCM step sizes and the step-index changes by code, shared with the encoder.
inline constexpr std::array<int32_t, 89> kImaStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr std::array<int32_t, 16> kImaIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                           -1, -1, -1, -1, 2, 4, 6, 8};

inline constexpr uint32_t kCodecImaMono = 50;
inline constexpr uint32_t kCodecImaStereo = 51;
inline constexpr uint32_t kCodecGsm8 = 52;
inline constexpr uint32_t kCodecGsm16 = 53;

inline constexpr size_t kSoundCodecHeaderSize = 24;
inline constexpr size_t kSoundRecordHeaderSize = 12;
// "S22"/"PSD": codec header, record header, then the coded data.
inline constexpr size_t kPackedSampleDataOffset = kSoundCodecHeaderSize + kSoundRecordHeaderSize;
inline constexpr size_t kGsmBlockSize = 65;
inline constexpr size_t kGsmBlockSamples = 320;

struct SoundCodecHeader {
  uint32_t codec = 0;
  uint32_t codedLength = 0;    // coded bytes; IMA wraps to the loop start here
  uint32_t decodedLength = 0;  // bytes of 16-bit output
  uint32_t loopStart = 0;      // in coded bytes
  int16_t predictor = 0;       // first (or only) channel
  uint8_t stepIndex = 0;       // both channels
  uint8_t unused19 = 0;
  int16_t rightPredictor = 0;
  uint8_t unused22[2] = {0, 0};
};

// Reads the header from the first 24 bytes; false when fewer are given.
bool ReadSoundCodecHeader(const uint8_t* bytes, size_t size, SoundCodecHeader& header);
void WriteSoundCodecHeader(const SoundCodecHeader& header, uint8_t* out24);

// An IMA header that the decoders can run whole without reading or writing out of bounds:
// decoded = 4 x coded, a multiple of 16 (mono) or 32 (stereo), the loop start on a word
// (pair) boundary inside the coded data or at its end (played once), and a step index in
// the table.
bool ValidImaHeader(const SoundCodecHeader& header, bool stereo);

// One running IMA decode. The decoders read only [source, sourceEnd) and write only
// [destination, destinationEnd); with the loop flag they never move the source below
// sourceBegin.
struct ImaStreamState {
  SoundCodecHeader header;
  uint32_t codedPosition = 0;  // 0 = not started
  const uint8_t* sourceBegin = nullptr;
  const uint8_t* source = nullptr;
  const uint8_t* sourceEnd = nullptr;
  uint8_t* destination = nullptr;
  uint8_t* destinationEnd = nullptr;
  uint32_t bytesToProduce = 0;
  int32_t predictor = 0;
  int32_t stepIndex = 0;
  int32_t rightPredictor = 0;
  int32_t rightStepIndex = 0;
  int32_t loopPredictor = 0;
  int32_t loopStepIndex = 0;
  int32_t loopRightPredictor = 0;
  int32_t loopRightStepIndex = 0;
};

// Decode whole words (mono: 16 output bytes each) or word pairs (stereo: 32) while the
// bytes to produce cover one, the source holds one and the destination has room; the
// running values stay in the state so a later call continues seamlessly. A remainder of
// the bytes to produce below one word is left undecoded.
void ImaDecodeMono(ImaStreamState& state, int32_t loopFlag);
void ImaDecodeStereo(ImaStreamState& state, int32_t loopFlag);

// Whole 65-byte blocks, as many as the coded length and the output capacity both hold;
// the bytes written (640 or 320 per block), 0 when no decoder state could be had.
uint32_t GsmDecode16(const uint8_t* coded, uint32_t codedLength, uint8_t* output, size_t outputCapacity);
uint32_t GsmDecode8(const uint8_t* coded, uint32_t codedLength, uint8_t* output, size_t outputCapacity);

// A whole "S22"/"PSD" image into a sound record (12-byte header, then 16-bit samples) in
// output. Codecs 50 and 53 only; a packed file that is short, inconsistent, or does not fit
// the capacity gives an empty record (all-zero header, when 12 bytes fit) and 0. Otherwise
// the bytes written, header included. Not reentrant: it uses one unpacker state.
uint32_t UnpackSample(const uint8_t* packed, size_t packedSize, uint8_t* output, size_t outputCapacity);
