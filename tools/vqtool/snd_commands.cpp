// vqtool snd: sound files to WAV through the game's own unpacker and decoders, and WAV to
// sound files through datakit.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "datakit/sound_writer.h"
#include "vqtool.h"

namespace vqtool {

// Converts between 16-bit PCM WAVE files and the game's three kinds of sound file, the kind being
// chosen by the extension of the file on the sound side. Decoding checks the header's lengths,
// unpacks into a buffer sized from them and wraps the samples in a WAVE header. Encoding parses
// the WAVE into samples, checks the channel count and hands them to the datakit writer for that
// kind. Both directions build the whole result in memory and write it last, so input that is
// refused leaves the output path untouched.
const char kSndUsage[] =
    "vqtool snd decode IN.S16|.S22|.PSD|.PMS OUT.wav\n"
    "vqtool snd encode IN.wav OUT.S16|.S22|.PSD|.PMS\n";

namespace {

enum class Kind { Unknown, S16, Packed, Music };

// Takes what follows the last dot, in any case, so "a.b.s22" is Packed. With a dot only in a
// folder name, the "extension" includes the slash and matches nothing, which gives Unknown.
Kind KindOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return Kind::Unknown;
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char above 127 can be.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "S16") return Kind::S16;
  if (ext == "S22" || ext == "PSD") return Kind::Packed;
  if (ext == "PMS") return Kind::Music;
  return Kind::Unknown;
}

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p. The caller must have checked that four bytes are there.
uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A 16-bit PCM WAVE file around little-endian sample bytes.
std::vector<uint8_t> WaveFile(const uint8_t* pcm, size_t bytes, uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> w;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  Put32(w, static_cast<uint32_t>(36 + bytes));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 16);
  Put16(w, 1);
  Put16(w, channels);
  Put32(w, rate);
  // Bytes per second, then bytes per frame: 22050 Hz mono gives 44100 and 2, 44100 Hz stereo gives
  // 176400 and 4.
  Put32(w, rate * 2u * channels);
  Put16(w, 2u * channels);
  Put16(w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, static_cast<uint32_t>(bytes));
  w.insert(w.end(), pcm, pcm + bytes);
  return w;
}

struct Wave {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

// Walks the chunks until the first data chunk, skipping those it does not know. On false, `error`
// holds the reason without the file's name, which Encode adds, and `wave` may be partly filled.
bool ReadWave(const std::vector<uint8_t>& b, Wave& wave, std::string& error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  size_t at = 12;
  // `at` never exceeds the file size here, so the unsigned subtraction cannot wrap; the break at
  // the bottom of the loop keeps that true.
  while (b.size() - at >= 8) {
    const uint32_t size = Load32(b.data() + at + 4);
    const size_t body = at + 8;
    // Compared with what is left rather than by adding to `body`, so a huge size cannot overflow
    // the sum.
    if (size > b.size() - body) {
      error = "a chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      // 16 bytes hold the fields read below; a longer format chunk is accepted and its extra bytes
      // are skipped by its size.
      if (size < 16) {
        error = "the format chunk is short";
        return false;
      }
      const uint16_t format = Load16(b.data() + body), bits = Load16(b.data() + body + 14);
      wave.channels = Load16(b.data() + body + 2);
      wave.rate = Load32(b.data() + body + 4);
      if (format != 1 || bits != 16 || (wave.channels != 1 && wave.channels != 2)) {
        error = "only 16-bit PCM, mono or stereo, is read";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (!haveFormat) {
        error = "the data chunk comes before the format";
        return false;
      }
      const size_t frameBytes = 2u * wave.channels;
      for (size_t i = 0; i + frameBytes <= size; i += 2)
        wave.samples.push_back(static_cast<int16_t>(Load16(b.data() + body + i)));
      wave.samples.resize(wave.samples.size() / wave.channels * wave.channels);
      return true;
    }
    // Chunks start on even offsets: a 5-byte chunk with its body at 20 is followed by one at 26,
    // not 25. If the last chunk is odd and its pad byte is absent, `at` lands one past the end and
    // the loop must stop.
    at = body + size + (size & 1);
    if (at > b.size()) break;
  }
  error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

// Sounds bigger than this are not what the game plays; refusing keeps a damaged header from
// asking for gigabytes.
constexpr size_t kMaxDecoded = 256u << 20;

int Decode(const std::string& in, const std::string& out) {
  const Kind kind = KindOf(in);
  if (kind == Kind::Unknown) return Fail(in + ": the kind is taken from the extension: .S16, .S22, .PSD or .PMS");
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadHostFile(in, file, error)) return Fail(error);
  std::vector<uint8_t> wave;
  if (kind == Kind::S16) {
    if (file.size() < kSoundRecordHeaderSize) return Fail(in + ": shorter than the 12-byte record header");
    const uint32_t length = Load32(file.data()), loopStart = Load32(file.data() + 4), loopLength = Load32(file.data() + 8);
    if (length > file.size() - kSoundRecordHeaderSize) return Fail(in + ": the record is longer than the file");
    // The start is tested first, so `length - loopStart` cannot wrap. With length 100 and start
    // 60, a loop of 50 is refused because only 40 remain. The loop is checked but not carried into
    // the WAVE.
    if (loopStart > length || loopLength > length - loopStart) return Fail(in + ": the loop lies outside the sample");
    // Clearing the low bit drops an odd last byte, leaving whole 16-bit samples.
    wave = WaveFile(file.data() + kSoundRecordHeaderSize, length & ~1u, 1, 22050);
  } else if (kind == Kind::Packed) {
    SoundCodecHeader h;
    if (!ReadSoundCodecHeader(file.data(), file.size(), h)) return Fail(in + ": shorter than the codec header");
    // For GSM the size comes from the number of whole coded blocks, two bytes a sample, not from
    // the header's decoded length; the other codecs use that length.
    const size_t decoded = h.codec == kCodecGsm16 ? h.codedLength / kGsmBlockSize * 2 * kGsmBlockSamples : h.decodedLength;
    if (decoded > kMaxDecoded) return Fail(in + ": the decoded length is beyond any sound");
    std::vector<uint8_t> record(kSoundRecordHeaderSize + decoded);
    if (UnpackSample(file.data(), file.size(), record.data(), record.size()) == 0)
      return Fail(in + ": damaged or unplayable (codec " + std::to_string(h.codec) + ")");
    // The length is read back from the record header that the unpacker leaves in front of the
    // samples, not taken from the estimate used to size the buffer.
    const uint32_t length = Load32(record.data());
    wave = WaveFile(record.data() + kSoundRecordHeaderSize, length & ~1u, 1, 22050);
  } else {
    SoundCodecHeader h;
    if (!ReadSoundCodecHeader(file.data(), file.size(), h)) return Fail(in + ": shorter than the codec header");
    // These checks must precede the stream setup, since `sourceEnd` is computed from the coded
    // length and has to stay inside `file`.
    if (h.codec != kCodecImaStereo || !ValidImaHeader(h, true) || h.codedLength > file.size() - kSoundCodecHeaderSize)
      return Fail(in + ": damaged music header (codec " + std::to_string(h.codec) + ")");
    if (h.decodedLength > kMaxDecoded) return Fail(in + ": the decoded length is beyond any sound");
    // Starts zeroed, so whatever the decoder does not write stays silent. The stream state only
    // points into `pcm` and `file`, which must outlive the decoding call.
    std::vector<uint8_t> pcm(h.decodedLength);
    ImaStreamState s;
    s.header = h;
    s.sourceBegin = s.source = file.data() + kSoundCodecHeaderSize;
    s.sourceEnd = s.source + h.codedLength;
    s.destination = pcm.data();
    s.destinationEnd = pcm.data() + pcm.size();
    s.bytesToProduce = h.decodedLength;
    ImaDecodeStereo(s, 0);
    wave = WaveFile(pcm.data(), pcm.size(), 2, 44100);
  }
  if (!WriteHostFile(out, wave, error)) return Fail(error);
  return kExitOk;
}

int Encode(const std::string& in, const std::string& out) {
  const Kind kind = KindOf(out);
  if (kind == Kind::Unknown) return Fail(out + ": the kind is taken from the extension: .S16, .S22, .PSD or .PMS");
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadHostFile(in, file, error)) return Fail(error);
  Wave wave;
  if (!ReadWave(file, wave, error)) return Fail(in + ": " + error);
  // Music takes stereo and the other kinds mono; a mismatch is refused, as nothing here mixes or
  // duplicates channels.
  const uint16_t want = kind == Kind::Music ? 2 : 1;
  if (wave.channels != want)
    return Fail(in + ": " + std::to_string(wave.channels) + " channel(s); this kind takes " + (want == 2 ? "stereo" : "mono"));
  if (wave.samples.size() * 2 > kMaxDecoded) return Fail(in + ": too long for a sound");
  std::vector<uint8_t> bytes = kind == Kind::S16      ? datakit::S16File(wave.samples)
                               : kind == Kind::Packed ? datakit::PackedSampleFile(wave.samples)
                                                      : datakit::MusicFile(wave.samples);
  if (!WriteHostFile(out, bytes, error)) return Fail(error);
  return kExitOk;
}

}  // namespace

// The count of 4 includes the group name and the verb, so exactly two paths must follow, input
// first.
int SndCommand(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2], argv[3]);
  return PrintUsage({kSndUsage});
}

}  // namespace vqtool
