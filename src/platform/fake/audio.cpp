// Test backend of the sound device: rings in memory, cursors that move only when a test
// advances them, a heard log per buffer, traced calls and injected failures.
//
// Like the real mixer it keeps one recursive mutex from a Lock to its Unlock, so a test
// that runs the sound tick on its own thread sees the same exclusion the game gets.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"

namespace {
using platform::AudioBufferId;
using platform::AudioResult;

constexpr uint32_t kMaxRingBytes = 0x0FFFFFFF;

struct Buffer {
  platform::AudioBufferDesc desc;
  bool live = true, playing = false, locked = false;
  uint32_t cursor = 0;    // bytes, frame-aligned
  uint64_t carry = 0;     // frames x rate not yet worth a whole frame, over 44,100
  int32_t volume = 0, pan = 0;
  uint32_t rate = 0;
  uint32_t restores = 0;
  std::vector<uint8_t> ring;
  std::vector<uint8_t> heard;
  uint64_t dropped = 0;
  platform::AudioLock lock;
};

struct FakeAudio {
  fake::AudioRecord record;
  platform::AudioCaps caps{true, true};
  std::map<AudioBufferId, Buffer> buffers;  // released ones stay for their heard logs
  AudioBufferId nextId = 1;
  uint32_t granularity = 0;
  AudioResult failOpen = AudioResult::Ok, failFormat = AudioResult::Ok;
  AudioResult failCreate = AudioResult::Ok;
  AudioResult failLock = AudioResult::Ok, failUnlock = AudioResult::Ok;
  uint32_t failLocks = 0, failUnlocks = 0, failPositions = 0;
};
FakeAudio a;
std::recursive_mutex mutex;
using Guard = std::lock_guard<std::recursive_mutex>;

void Log(const std::string& call, AudioBufferId id, const std::string& values = {}) {
  platform::Trace("audio." + call + " " + std::to_string(id) + (values.empty() ? "" : " " + values));
}

Buffer* Live(AudioBufferId id) {
  auto it = a.buffers.find(id);
  return it != a.buffers.end() && it->second.live ? &it->second : nullptr;
}

void Heard(Buffer& b, const uint8_t* data, size_t n) {
  size_t room = fake::kAudioHeardLimit - std::min(fake::kAudioHeardLimit, b.heard.size());
  size_t take = std::min(room, n);
  b.heard.insert(b.heard.end(), data, data + take);
  b.dropped += n - take;
}

void Play(Buffer& b, uint64_t frames) {
  const uint32_t block = b.desc.format.BlockAlign();
  const uint64_t total = b.carry + frames * b.rate;
  uint64_t bytes = total / platform::kAudioDeviceRate * block;
  b.carry = total % platform::kAudioDeviceRate;
  const uint32_t size = static_cast<uint32_t>(b.ring.size());
  while (bytes > 0) {
    uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(bytes, size - b.cursor));
    Heard(b, b.ring.data() + b.cursor, run);
    b.cursor = (b.cursor + run) % size;
    bytes -= run;
  }
}

void DropLockHold(Buffer& b) {
  if (!b.locked) return;
  b.locked = false;
  mutex.unlock();
}

}  // namespace

namespace fake {

void AdvanceAudio(uint32_t frames) {
  Guard g(mutex);
  if (!a.record.open || !a.record.primaryPlaying) return;
  for (auto& [id, b] : a.buffers)
    if (b.live && b.playing) Play(b, frames);
}

void SetAudioCursorGranularity(uint32_t bytes) {
  Guard g(mutex);
  a.granularity = bytes;
}
void SetAudioCaps(const platform::AudioCaps& caps) {
  Guard g(mutex);
  a.caps = caps;
}
void FailAudioOpen(AudioResult code) {
  Guard g(mutex);
  a.failOpen = code;
}
void FailAudioPrimaryFormat(AudioResult code) {
  Guard g(mutex);
  a.failFormat = code;
}
void FailNextAudioCreate(AudioResult code) {
  Guard g(mutex);
  a.failCreate = code;
}
void FailAudioLocks(AudioResult code, uint32_t times) {
  Guard g(mutex);
  a.failLock = code;
  a.failLocks = code == AudioResult::Ok ? 0 : times;
}
void FailAudioUnlocks(AudioResult code, uint32_t times) {
  Guard g(mutex);
  a.failUnlock = code;
  a.failUnlocks = code == AudioResult::Ok ? 0 : times;
}
void FailAudioPositions(uint32_t times) {
  Guard g(mutex);
  a.failPositions = times;
}

AudioBufferState AudioBuffer(AudioBufferId id) {
  Guard g(mutex);
  AudioBufferState s;
  auto it = a.buffers.find(id);
  if (it == a.buffers.end()) return s;
  const Buffer& b = it->second;
  s.exists = true;
  s.live = b.live;
  s.desc = b.desc;
  s.playing = b.playing;
  s.locked = b.locked;
  s.cursor = b.cursor;
  s.volume = b.volume;
  s.pan = b.pan;
  s.frequency = b.rate;
  s.restores = b.restores;
  s.ring = b.ring;
  return s;
}

std::vector<uint8_t> AudioHeard(AudioBufferId id) {
  Guard g(mutex);
  auto it = a.buffers.find(id);
  return it == a.buffers.end() ? std::vector<uint8_t>{} : it->second.heard;
}

void ClearAudioHeard() {
  Guard g(mutex);
  for (auto it = a.buffers.begin(); it != a.buffers.end();) {
    it->second.heard.clear();
    it->second.dropped = 0;
    it = it->second.live ? std::next(it) : a.buffers.erase(it);
  }
}

uint64_t AudioHeardDropped(AudioBufferId id) {
  Guard g(mutex);
  auto it = a.buffers.find(id);
  return it == a.buffers.end() ? 0 : it->second.dropped;
}

AudioRecord Audio() {
  Guard g(mutex);
  AudioRecord r = a.record;
  r.liveBuffers = 0;
  for (auto& [id, b] : a.buffers) r.liveBuffers += b.live ? 1 : 0;
  return r;
}

void ResetAudio() {
  Guard g(mutex);
  for (auto& [id, b] : a.buffers) DropLockHold(b);
  a = FakeAudio{};
}

}  // namespace fake

namespace platform {

AudioResult OpenAudio(WindowHandle window) {
  Guard g(mutex);
  Log("Open", 0, std::to_string(window));
  if (a.record.open) return AudioResult::InvalidCall;
  if (a.failOpen != AudioResult::Ok) return a.failOpen;
  a.record.open = true;
  a.record.primaryPlaying = false;
  a.record.primaryFormatSet = false;
  a.record.primaryFormat = AudioFormat{};
  a.record.window = window;
  ++a.record.opens;
  return AudioResult::Ok;
}

void CloseAudio() {
  Guard g(mutex);
  Log("Close", 0);
  if (!a.record.open) return;
  for (auto& [id, b] : a.buffers) {
    if (!b.live) continue;
    DropLockHold(b);
    b.live = b.playing = false;
    b.ring = {};
  }
  a.record.open = false;
  a.record.primaryPlaying = false;
  ++a.record.closes;
}

bool AudioIsOpen() {
  Guard g(mutex);
  return a.record.open;
}

AudioResult GetAudioCaps(AudioCaps& caps) {
  Guard g(mutex);
  Log("GetCaps", 0);
  if (!a.record.open) return AudioResult::NoDevice;
  caps = a.caps;
  return AudioResult::Ok;
}

AudioResult SetPrimaryAudioFormat(const AudioFormat& format) {
  Guard g(mutex);
  Log("SetPrimaryFormat", 0,
      std::to_string(format.channels) + " " + std::to_string(format.bitsPerSample) + " " +
          std::to_string(format.rate));
  if (!a.record.open) return AudioResult::NoDevice;
  if (AudioResult r = std::exchange(a.failFormat, AudioResult::Ok); r != AudioResult::Ok) return r;
  if ((format.channels != 1 && format.channels != 2) ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.rate < kAudioRateMin ||
      format.rate > kAudioRateMax)
    return AudioResult::InvalidParam;
  a.record.primaryFormat = format;
  a.record.primaryFormatSet = true;
  return AudioResult::Ok;
}

AudioResult PlayPrimaryAudio() {
  Guard g(mutex);
  Log("PlayPrimary", 0);
  if (!a.record.open) return AudioResult::NoDevice;
  a.record.primaryPlaying = true;
  return AudioResult::Ok;
}

AudioResult StopPrimaryAudio() {
  Guard g(mutex);
  Log("StopPrimary", 0);
  if (!a.record.open) return AudioResult::NoDevice;
  a.record.primaryPlaying = false;
  return AudioResult::Ok;
}

AudioResult CreateAudioBuffer(const AudioBufferDesc& desc, AudioBufferId& id) {
  Guard g(mutex);
  id = kNoAudioBuffer;
  const AudioFormat& f = desc.format;
  Log("Create", 0,
      std::to_string(f.channels) + " " + std::to_string(f.bitsPerSample) + " " +
          std::to_string(f.rate) + " " + std::to_string(desc.bytes) + " " +
          std::to_string(desc.controls));
  if (!a.record.open) return AudioResult::NoDevice;
  if (AudioResult r = std::exchange(a.failCreate, AudioResult::Ok); r != AudioResult::Ok) return r;
  if ((f.channels != 1 && f.channels != 2) || f.bitsPerSample != 16 || f.rate < kAudioRateMin ||
      f.rate > kAudioRateMax || desc.bytes == 0 || desc.bytes > kMaxRingBytes ||
      desc.bytes % f.BlockAlign() != 0)
    return AudioResult::InvalidParam;
  Buffer b;
  b.desc = desc;
  b.rate = f.rate;
  b.ring.assign(desc.bytes, 0);
  id = a.nextId++;
  a.buffers.emplace(id, std::move(b));
  ++a.record.creates;
  return AudioResult::Ok;
}

void ReleaseAudioBuffer(AudioBufferId id) {
  Guard g(mutex);
  Log("Release", id);
  Buffer* b = Live(id);
  if (!b) return;
  DropLockHold(*b);
  b->live = b->playing = false;
  b->ring = {};
  ++a.record.releases;
}

AudioResult LockAudioBuffer(AudioBufferId id, uint32_t offset, uint32_t count, AudioLock& lock) {
  lock = AudioLock{};
  mutex.lock();
  Log("Lock", id, std::to_string(offset) + " " + std::to_string(count));
  Buffer* b = Live(id);
  AudioResult r = AudioResult::Ok;
  if (!b || offset >= b->ring.size() || count == 0 || count > b->ring.size())
    r = AudioResult::InvalidParam;
  else if (b->locked)
    r = AudioResult::InvalidCall;
  else if (a.failLocks > 0) {
    --a.failLocks;
    r = a.failLock;
  }
  if (r != AudioResult::Ok) {
    mutex.unlock();
    return r;
  }
  uint32_t size = static_cast<uint32_t>(b->ring.size());
  lock.data1 = b->ring.data() + offset;
  lock.size1 = std::min(count, size - offset);
  lock.size2 = count - lock.size1;
  lock.data2 = lock.size2 ? b->ring.data() : nullptr;
  b->locked = true;
  b->lock = lock;
  return AudioResult::Ok;  // the mutex stays held until the unlock
}

AudioResult UnlockAudioBuffer(AudioBufferId id, const AudioLock& lock) {
  Guard g(mutex);
  Log("Unlock", id);
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  if (!b->locked) return AudioResult::InvalidCall;
  if (lock.data1 != b->lock.data1 || lock.data2 != b->lock.data2) return AudioResult::InvalidParam;
  // A failed unlock still lets go of the region: the bytes are in the ring already.
  DropLockHold(*b);
  if (a.failUnlocks > 0) {
    --a.failUnlocks;
    return a.failUnlock;
  }
  return AudioResult::Ok;
}

AudioResult PlayAudioBuffer(AudioBufferId id) {
  Guard g(mutex);
  Log("Play", id);
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  b->playing = true;
  return AudioResult::Ok;
}

AudioResult StopAudioBuffer(AudioBufferId id) {
  Guard g(mutex);
  Log("Stop", id);
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  b->playing = false;
  return AudioResult::Ok;
}

AudioResult GetAudioBufferPosition(AudioBufferId id, uint32_t& playCursor) {
  Guard g(mutex);
  Log("GetPosition", id);
  playCursor = 0;
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  if (a.failPositions > 0) {
    --a.failPositions;
    return AudioResult::InvalidCall;
  }
  uint32_t c = b->cursor;
  if (a.granularity > 1) c -= c % a.granularity;
  playCursor = c - c % b->desc.format.BlockAlign();
  return AudioResult::Ok;
}

AudioResult SetAudioBufferPosition(AudioBufferId id, uint32_t offset) {
  Guard g(mutex);
  Log("SetPosition", id, std::to_string(offset));
  Buffer* b = Live(id);
  if (!b || offset >= b->ring.size()) return AudioResult::InvalidParam;
  b->cursor = offset - offset % b->desc.format.BlockAlign();
  return AudioResult::Ok;
}

AudioResult GetAudioBufferStatus(AudioBufferId id, uint32_t& status) {
  Guard g(mutex);
  Log("GetStatus", id);
  status = 0;
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  if (b->playing) status = kAudioStatusPlaying | kAudioStatusLooping;
  return AudioResult::Ok;
}

AudioResult SetAudioBufferVolume(AudioBufferId id, int32_t volume) {
  Guard g(mutex);
  Log("SetVolume", id, std::to_string(volume));
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  if (!(b->desc.controls & kAudioControlVolume)) return AudioResult::ControlUnavailable;
  if (volume < kAudioVolumeMin || volume > kAudioVolumeMax) return AudioResult::InvalidParam;
  b->volume = volume;
  return AudioResult::Ok;
}

AudioResult SetAudioBufferPan(AudioBufferId id, int32_t pan) {
  Guard g(mutex);
  Log("SetPan", id, std::to_string(pan));
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  if (!(b->desc.controls & kAudioControlPan)) return AudioResult::ControlUnavailable;
  if (pan < kAudioPanLeft || pan > kAudioPanRight) return AudioResult::InvalidParam;
  b->pan = pan;
  return AudioResult::Ok;
}

AudioResult SetAudioBufferFrequency(AudioBufferId id, uint32_t hertz) {
  Guard g(mutex);
  Log("SetFrequency", id, std::to_string(hertz));
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  if (!(b->desc.controls & kAudioControlFrequency)) return AudioResult::ControlUnavailable;
  if (hertz != 0 && (hertz < kAudioRateMin || hertz > kAudioRateMax))
    return AudioResult::InvalidParam;
  b->rate = hertz ? hertz : b->desc.format.rate;
  return AudioResult::Ok;
}

AudioResult RestoreAudioBuffer(AudioBufferId id) {
  Guard g(mutex);
  Log("Restore", id);
  Buffer* b = Live(id);
  if (!b) return AudioResult::InvalidParam;
  ++b->restores;
  return AudioResult::Ok;
}

}  // namespace platform
