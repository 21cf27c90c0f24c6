// The sound device on SDL: one output at 44,100 Hz 16-bit stereo, and a software mixer in
// the audio callback that sums the playing rings at their own rates, gains and pans.
//
// One mutex guards the device record and every buffer; the callback takes it for each
// mix, and a Lock keeps it until its Unlock, so the game's copies into a ring never
// overlap a mix and a buffer cannot be freed under them. It is recursive so that the
// thread holding a lock may still call in (and so Release of a locked buffer works).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/process.h"

namespace platform {
namespace {

// 23 ms a mix: each callback is a wake of SDL's sound thread, 43 a second, and a sound
// starts at most that much later than it was asked for.
constexpr uint32_t kCallbackFrames = 1024;
constexpr size_t kMaxBuffers = 256;
constexpr uint32_t kMaxRingBytes = 0x0FFFFFFF;
constexpr uint32_t kFracBits = 32;

struct Buffer {
  AudioBufferId id = kNoAudioBuffer;
  AudioFormat format;
  uint32_t controls = 0;
  uint32_t rate = 0;  // current playback rate
  std::vector<uint8_t> ring;
  uint32_t frames = 0;
  // Frame position in 32.32 fixed point, so a rate step accumulates without drift.
  uint64_t pos = 0;
  bool playing = false;
  int32_t volume = 0, pan = 0;
  bool locked = false;
  std::thread::id lockedBy;
  AudioLock lock;
};

struct Mixer {
  std::recursive_mutex mutex;
  SDL_AudioDeviceID device = 0;
  bool primaryPlaying = false;
  AudioFormat primaryFormat;
  std::vector<std::unique_ptr<Buffer>> buffers;
  AudioBufferId nextId = 1;
  std::vector<double> left, right;  // the mix of one callback, before saturation
};
Mixer m;

Buffer* Find(AudioBufferId id) {
  for (auto& b : m.buffers)
    if (b->id == id) return b.get();
  return nullptr;
}

int32_t Sample(const Buffer& b, uint32_t frame, uint32_t channel) {
  int16_t s;
  std::memcpy(&s, b.ring.data() + size_t{frame} * b.format.BlockAlign() + channel * 2u, 2);
  return s;
}

uint64_t Step(uint32_t rate) { return (uint64_t{rate} << kFracBits) / kAudioDeviceRate; }

void MixBuffer(Buffer& b, uint32_t frames) {
  double gl = AudioGain(b.volume), gr = gl;
  if (b.pan < 0) gr *= AudioGain(b.pan);
  if (b.pan > 0) gl *= AudioGain(-b.pan);
  const uint64_t step = Step(b.rate);
  const uint64_t wrap = uint64_t{b.frames} << kFracBits;
  const bool stereo = b.format.channels == 2;
  const bool audible = gl != 0.0 || gr != 0.0;
  for (uint32_t i = 0; i < frames; ++i) {
    if (audible) {
      uint32_t at = static_cast<uint32_t>(b.pos >> kFracBits);
      uint32_t next = at + 1 == b.frames ? 0 : at + 1;
      double t = static_cast<double>(b.pos & 0xFFFFFFFFu) / 4294967296.0;
      double l0 = Sample(b, at, 0), l1 = Sample(b, next, 0);
      double l = l0 + (l1 - l0) * t, r = l;
      if (stereo) {
        double r0 = Sample(b, at, 1), r1 = Sample(b, next, 1);
        r = r0 + (r1 - r0) * t;
      }
      m.left[i] += l * gl;
      m.right[i] += r * gr;
    }
    b.pos += step;
    if (b.pos >= wrap) b.pos %= wrap;
  }
}

int16_t Saturate(double v) {
  long s = std::lround(v);
  return static_cast<int16_t>(std::clamp<long>(s, -32768, 32767));
}

void Callback(void*, Uint8* stream, int len) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  uint32_t frames = static_cast<uint32_t>(len) / 4u;
  if (m.left.size() < frames) {
    // Only if the driver asks for more than it was opened with; not in steady state.
    m.left.resize(frames);
    m.right.resize(frames);
  }
  std::fill_n(m.left.begin(), frames, 0.0);
  std::fill_n(m.right.begin(), frames, 0.0);
  for (auto& b : m.buffers)
    if (b->playing) MixBuffer(*b, frames);
  for (uint32_t i = 0; i < frames; ++i) {
    int16_t out[2] = {Saturate(m.left[i]), Saturate(m.right[i])};
    std::memcpy(stream + size_t{i} * 4u, out, 4);
  }
}

// A lock held by the calling thread is given back when its buffer goes away.
void DropLockHold(Buffer& b) {
  if (!b.locked) return;
  b.locked = false;
  m.mutex.unlock();
}

}  // namespace

AudioResult OpenAudio(WindowHandle) {
  if (AudioIsOpen()) return AudioResult::InvalidCall;
  // SDL's calls run outside our mutex: SDL holds its own device lock around the callback,
  // which takes ours, so taking them in the other order could deadlock.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AudioResult::NoDevice;
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(kAudioDeviceRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = &Callback;
  // No changes allowed: SDL converts to whatever the hardware takes. It opens paused.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return AudioResult::NoDevice;
  }
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  m.device = device;
  m.left.assign(have.samples ? have.samples : kCallbackFrames, 0.0);
  m.right.assign(m.left.size(), 0.0);
  m.primaryPlaying = false;
  m.primaryFormat = AudioFormat{};
  return AudioResult::Ok;
}

void CloseAudio() {
  // After a fault, a mixer held by any thread (the faulting one too) is left as it is:
  // closing waits for a callback that waits for the holder.
  if (FaultRelease()) {
    if (!TryLockFree(m.mutex)) return;
    m.mutex.unlock();
  }
  SDL_AudioDeviceID device;
  {
    std::lock_guard<std::recursive_mutex> guard(m.mutex);
    device = m.device;
  }
  if (device == 0) return;
  // Outside the mutex: closing waits for the callback, which takes it.
  SDL_CloseAudioDevice(device);
  {
    std::lock_guard<std::recursive_mutex> guard(m.mutex);
    for (auto& b : m.buffers) DropLockHold(*b);
    m.buffers.clear();
    m.device = 0;
    m.primaryPlaying = false;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioIsOpen() {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  return m.device != 0;
}

AudioResult GetAudioCaps(AudioCaps& caps) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  if (m.device == 0) return AudioResult::NoDevice;
  caps.primary16Bit = true;
  caps.primaryStereo = true;
  return AudioResult::Ok;
}

AudioResult SetPrimaryAudioFormat(const AudioFormat& format) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  if (m.device == 0) return AudioResult::NoDevice;
  if ((format.channels != 1 && format.channels != 2) ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.rate < kAudioRateMin ||
      format.rate > kAudioRateMax)
    return AudioResult::InvalidParam;
  m.primaryFormat = format;
  return AudioResult::Ok;
}

AudioResult PlayPrimaryAudio() {
  SDL_AudioDeviceID device;
  {
    std::lock_guard<std::recursive_mutex> guard(m.mutex);
    if (m.device == 0) return AudioResult::NoDevice;
    m.primaryPlaying = true;
    device = m.device;
  }
  SDL_PauseAudioDevice(device, 0);  // outside our mutex, as in OpenAudio
  return AudioResult::Ok;
}

AudioResult StopPrimaryAudio() {
  SDL_AudioDeviceID device;
  {
    std::lock_guard<std::recursive_mutex> guard(m.mutex);
    if (m.device == 0) return AudioResult::NoDevice;
    m.primaryPlaying = false;
    device = m.device;
  }
  SDL_PauseAudioDevice(device, 1);  // outside our mutex, as in OpenAudio
  return AudioResult::Ok;
}

AudioResult CreateAudioBuffer(const AudioBufferDesc& desc, AudioBufferId& id) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  id = kNoAudioBuffer;
  if (m.device == 0) return AudioResult::NoDevice;
  const AudioFormat& f = desc.format;
  if ((f.channels != 1 && f.channels != 2) || f.bitsPerSample != 16 || f.rate < kAudioRateMin ||
      f.rate > kAudioRateMax || desc.bytes == 0 || desc.bytes > kMaxRingBytes ||
      desc.bytes % f.BlockAlign() != 0)
    return AudioResult::InvalidParam;
  if (m.buffers.size() >= kMaxBuffers) return AudioResult::OutOfMemory;
  auto b = std::make_unique<Buffer>();
  try {
    b->ring.assign(desc.bytes, 0);
  } catch (const std::bad_alloc&) {
    return AudioResult::OutOfMemory;
  }
  b->id = m.nextId++;
  b->format = f;
  b->controls = desc.controls;
  b->rate = f.rate;
  b->frames = desc.bytes / f.BlockAlign();
  id = b->id;
  m.buffers.push_back(std::move(b));
  return AudioResult::Ok;
}

void ReleaseAudioBuffer(AudioBufferId id) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  auto it = std::find_if(m.buffers.begin(), m.buffers.end(),
                         [id](const auto& b) { return b->id == id; });
  if (it == m.buffers.end()) return;
  DropLockHold(**it);
  m.buffers.erase(it);
}

AudioResult LockAudioBuffer(AudioBufferId id, uint32_t offset, uint32_t count, AudioLock& lock) {
  lock = AudioLock{};
  m.mutex.lock();
  Buffer* b = Find(id);
  AudioResult r = AudioResult::Ok;
  if (!b || offset >= b->ring.size() || count == 0 || count > b->ring.size())
    r = AudioResult::InvalidParam;
  else if (b->locked)
    r = AudioResult::InvalidCall;
  if (r != AudioResult::Ok) {
    m.mutex.unlock();
    return r;
  }
  uint32_t size = static_cast<uint32_t>(b->ring.size());
  lock.data1 = b->ring.data() + offset;
  lock.size1 = std::min(count, size - offset);
  lock.size2 = count - lock.size1;
  lock.data2 = lock.size2 ? b->ring.data() : nullptr;
  b->locked = true;
  b->lockedBy = std::this_thread::get_id();
  b->lock = lock;
  return AudioResult::Ok;  // the mutex stays held until the unlock
}

AudioResult UnlockAudioBuffer(AudioBufferId id, const AudioLock& lock) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  if (!b->locked || b->lockedBy != std::this_thread::get_id()) return AudioResult::InvalidCall;
  if (lock.data1 != b->lock.data1 || lock.data2 != b->lock.data2) return AudioResult::InvalidParam;
  DropLockHold(*b);
  return AudioResult::Ok;
}

AudioResult PlayAudioBuffer(AudioBufferId id) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  b->playing = true;
  return AudioResult::Ok;
}

AudioResult StopAudioBuffer(AudioBufferId id) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  b->playing = false;
  return AudioResult::Ok;
}

AudioResult GetAudioBufferPosition(AudioBufferId id, uint32_t& playCursor) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  playCursor = 0;
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  playCursor = static_cast<uint32_t>(b->pos >> kFracBits) * b->format.BlockAlign();
  return AudioResult::Ok;
}

AudioResult SetAudioBufferPosition(AudioBufferId id, uint32_t offset) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b || offset >= b->ring.size()) return AudioResult::InvalidParam;
  b->pos = uint64_t{offset / b->format.BlockAlign()} << kFracBits;
  return AudioResult::Ok;
}

AudioResult GetAudioBufferStatus(AudioBufferId id, uint32_t& status) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  status = 0;
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  if (b->playing) status = kAudioStatusPlaying | kAudioStatusLooping;
  return AudioResult::Ok;
}

AudioResult SetAudioBufferVolume(AudioBufferId id, int32_t volume) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  if (!(b->controls & kAudioControlVolume)) return AudioResult::ControlUnavailable;
  if (volume < kAudioVolumeMin || volume > kAudioVolumeMax) return AudioResult::InvalidParam;
  b->volume = volume;
  return AudioResult::Ok;
}

AudioResult SetAudioBufferPan(AudioBufferId id, int32_t pan) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  if (!(b->controls & kAudioControlPan)) return AudioResult::ControlUnavailable;
  if (pan < kAudioPanLeft || pan > kAudioPanRight) return AudioResult::InvalidParam;
  b->pan = pan;
  return AudioResult::Ok;
}

AudioResult SetAudioBufferFrequency(AudioBufferId id, uint32_t hertz) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  Buffer* b = Find(id);
  if (!b) return AudioResult::InvalidParam;
  if (!(b->controls & kAudioControlFrequency)) return AudioResult::ControlUnavailable;
  if (hertz != 0 && (hertz < kAudioRateMin || hertz > kAudioRateMax))
    return AudioResult::InvalidParam;
  b->rate = hertz ? hertz : b->format.rate;
  return AudioResult::Ok;
}

AudioResult RestoreAudioBuffer(AudioBufferId id) {
  std::lock_guard<std::recursive_mutex> guard(m.mutex);
  // Rings live in our own memory and are never lost.
  return Find(id) ? AudioResult::Ok : AudioResult::InvalidParam;
}

}  // namespace platform
