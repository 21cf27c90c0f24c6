// The sound readers over any bytes, played on the test backend's device with the refill
// tick: a packed sample ("S22"/"PSD", every codec) unpacked into a record region of the
// game's size and played, an IMA music stream (".PMS") opened and refilled across its
// loop, and a stored sound record (".S16") checked and played with the loop its header
// gives. Every buffer is a block of exactly its size, so a read or write outside is caught.
//
// Input: a byte that picks the reader, then the file. A stream is long (88 kB at least),
// so its file is the input's header, then the rest of the input repeated to a length that
// the first four bytes after the header choose.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "codecs/codecs.h"
#include "files/pak.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "scene/filechecks.h"
#include "scene/scenefiles.h"
#include "shell/bytes.h"
#include "shell/timers.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

char folder[] = "/tmp/vq_fuzz_sound_XXXXXX";
int startFolder = -1;

bool Prepare() {
  startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (startFolder < 0 || !mkdtemp(folder)) std::abort();
  std::atexit([] {
    std::string file = std::string(folder) + "/FUZZ.PMS";
    unlink(file.c_str());
    rmdir(folder);
  });
  platform::SetTracing(false);
  if (InitTimers(nullptr) != 0 || InitSound(1, nullptr, 44100) != 0) std::abort();
  return true;
}

// A few ticks of device time, as the 50 ms tick sees it.
void Play(uint32_t ticks, uint32_t frames = 2205) {
  for (uint32_t i = 0; i < ticks; ++i) {
    fake::AdvanceAudio(frames);
    SoundTimerTick();
  }
}

void Finish() {
  for (int16_t c = 1; c < int16_t(kSoundChannelCount); ++c) StopChannel(c);
  fake::ClearAudioHeard();
}

// Unpacked into the scene's record region (and, when larger, a speech record's): what comes
// back is an empty record and 0, or a record whose samples lie inside what was written.
void SampleCase(const uint8_t* data, size_t size) {
  for (size_t capacity : {size_t(kSpeechRecordBytes), size_t(kSampleRecordRegion)}) {
    std::vector<uint8_t> record(capacity);
    const uint32_t written = UnpackSample(data, size, record.data(), record.size());
    Require(written <= capacity);
    if (written == 0) {
      for (size_t i = 0; i < kSoundRecordHeaderSize; ++i) Require(record[i] == 0);
      continue;
    }
    // The record may claim fewer samples than were decoded, never more, and its loop lies
    // inside what it claims.
    Require(SoundRecordFits(record.data(), written));
    const uint32_t length = Le32(record.data()), loopStart = Le32(record.data() + 4);
    Require(loopStart <= length && Le32(record.data() + 8) <= length - loopStart);
    if (capacity == kSpeechRecordBytes) {
      SoundRecord r{Le32(record.data()), Le32(record.data() + 4), Le32(record.data() + 8),
                    record.data() + kSoundRecordHeaderSize};
      PlaySoundRecord(1, r, 100);
      Play(4);
      StopChannel(1);
    }
  }
}

void StreamCase(const uint8_t* data, size_t size) {
  if (size < kSoundCodecHeaderSize + 5) return;
  // Mono or stereo by the codec the header names, so both layouts are reached.
  SoundCodecHeader h;
  ReadSoundCodecHeader(data, size, h);
  const bool stereo = h.codec == kCodecImaStereo;
  const uint32_t wanted = Le32(data + kSoundCodecHeaderSize) % (4 * kStreamDecodedPerChannel);
  const uint8_t* body = data + kSoundCodecHeaderSize + 4;
  const size_t bodyBytes = size - kSoundCodecHeaderSize - 4;
  std::vector<uint8_t> file(data, data + kSoundCodecHeaderSize);
  for (size_t i = 0; i < wanted; ++i) file.push_back(body[i % bodyBytes]);

  if (chdir(folder) != 0) std::abort();
  std::FILE* f = std::fopen("FUZZ.PMS", "wb");
  if (!f) std::abort();
  if (!file.empty() && std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
  std::fclose(f);
  const uint16_t flags = uint16_t((kFlagsMusic & ~kChanCountMask) | (stereo ? 2 : 1));
  const int32_t result = PlayStream(5, "FUZZ.PMS", 0, 0, flags, 44100, 127);
  if (fchdir(startFolder) != 0) std::abort();
  if (result != 0) return;
  // Long enough to refill past the file's end and around its loop.
  Play(40, 11025);
  GetStreamPosition(5);
  StopChannel(5);
}

// As the game keeps a stored record: refused unless its length fits, then played in place
// with its own loop.
void RecordCase(const uint8_t* data, size_t size) {
  if (!SoundRecordFits(data, size)) return;
  SoundRecord r{Le32(data), Le32(data + 4), Le32(data + 8), data + kSoundRecordHeaderSize};
  Require(r.length <= size - kSoundRecordHeaderSize);
  if (r.length == 0) return;
  PlaySoundRecord(2, r, 127);
  Play(6);
  StopChannel(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  if (size < 1) return 0;
  // A block of exactly the file's size, so a read past its end is caught.
  std::vector<uint8_t> file(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      SampleCase(file.data(), file.size());
      break;
    case 1:
      StreamCase(file.data(), file.size());
      break;
    default:
      RecordCase(file.data(), file.size());
      break;
  }
  Finish();
  return 0;
}
