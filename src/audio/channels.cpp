// Sound channels: the device rings, the 50 ms refill and the stream refills.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "audio/sound.h"
#include "codecs/codecs.h"
#include "files/pak.h"
#include "platform/audio.h"
#include "platform/process.h"
#include "platform/trace.h"

std::array<SoundChannel, kSoundChannelCount> SoundChannels;
SoundMixer Mixer;

namespace {

using platform::AudioResult;

// The sound lock. Recursive, because callers holding LockSound go on to call StopChannel
// and the play calls, which take it again.
std::recursive_mutex soundLock;
// Set while this thread runs the tick: errors there are silent.
thread_local bool onSoundTick = false;
thread_local uint32_t lockDepth = 0;  // LockSound calls of this thread not yet undone

std::array<ImaStreamState, kSoundChannelCount> streamStates;  // used on channels 5 and 6
// A stream whose file loop was entered still has to seek back to the loop start before its
// next read. A refill that ends exactly at the loop end leaves that seek to the next refill.
std::array<bool, kSoundChannelCount> rewindPending{};

constexpr int32_t kFail = 1;

uint32_t RingBytes(uint16_t flags) {
  return (flags & 2) ? 2 * kMonoRingBytes : kMonoRingBytes;
}
uint32_t DecodedBytes(uint16_t flags) {
  return (flags & kChanCountMask) * kStreamDecodedPerChannel;
}
bool ValidChannel(int16_t c) { return c >= 0 && c < kSoundChannelCount; }

void ClearRecord(SoundChannel& ch) {
  ch.pan.store(0, std::memory_order_relaxed);
  ch.frequency.store(0, std::memory_order_relaxed);
  ch.flags.store(0, std::memory_order_relaxed);
  ch.heardPosition = 0;
  ch.source = nullptr;
  ch.tailCountdown = 0;
  ch.ringWritePosition = 0;
  ch.segmentStart = ch.segmentLength = 0;
  ch.loopStart = ch.loopLength = 0;
  ch.readPosition = 0;
  ch.fileSegmentStart = ch.fileSegmentLength = 0;
  ch.fileLoopStart = ch.fileLoopLength = 0;
  ch.fileReadPosition = 0;
  ch.decodeWritePosition = 0;
  ch.streamTailCountdown = 0;
  ch.codedBuffer = nullptr;
  ch.decodedBuffer = nullptr;
  ch.refillChunk = 0;
  ch.file = -1;
  ch.buffer.store(0, std::memory_order_release);
}

void FreeStreamParts(SoundChannel& ch) {
  if (ch.file >= 0) CloseFile(ch.file);
  ch.file = -1;
  std::free(ch.decodedBuffer);
  std::free(ch.codedBuffer);
  ch.decodedBuffer = nullptr;
  ch.codedBuffer = nullptr;
  ch.source = nullptr;
  ch.refillChunk = 0;
}

void ShowLockError(AudioResult r) {
  if (onSoundTick) return;  // no boxes off the main thread
  const char* text = nullptr;
  switch (r) {
    case AudioResult::BufferLost: text = "DSERR_BUFFERLOST"; break;
    case AudioResult::InvalidCall: text = " DSERR_INVALIDCALL"; break;
    case AudioResult::InvalidParam: text = "DSERR_INVALIDPARAM"; break;
    case AudioResult::PrioLevelNeeded: text = "DSERR_PRIOLEVELNEEDED"; break;
    default: return;
  }
  platform::MessageBox(text, "Message", platform::BoxButtons::Ok);
}

// Writes count bytes (count <= ring size) at offset; a null source writes silence.
int32_t WriteChannelRing(int16_t c, const uint8_t* source, uint32_t offset, uint32_t count) {
  if (count == 0) return 0;
  uint32_t id = SoundChannels[c].buffer.load(std::memory_order_acquire);
  platform::AudioLock piece;
  AudioResult r = platform::LockAudioBuffer(id, offset, count, piece);
  if (r != AudioResult::Ok) {
    ShowLockError(r);
    if (r == AudioResult::InvalidParam) return int32_t(r);
    platform::RestoreAudioBuffer(id);
    r = platform::LockAudioBuffer(id, offset, count, piece);
    if (r != AudioResult::Ok) return int32_t(r);
  }
  if (!source) {
    if (piece.data1) std::memset(piece.data1, 0, piece.size1);
    if (piece.data2) std::memset(piece.data2, 0, piece.size2);
  } else {
    if (piece.data1) StereoCopy(c, piece.data1, source, piece.size1);
    if (piece.data2) StereoCopy(c, piece.data2, source + piece.size1, piece.size2);
  }
  if (platform::UnlockAudioBuffer(id, piece) != AudioResult::Ok && !onSoundTick)
    platform::MessageBox("unlock err", "Message", platform::BoxButtons::Ok);
  return 0;
}

// Queues count bytes at the ring write position, wrapping it.
int32_t QueueRing(int16_t c, const uint8_t* source, uint32_t count) {
  SoundChannel& ch = SoundChannels[c];
  const uint32_t ring = RingBytes(ch.flags.load(std::memory_order_relaxed));
  int32_t r = WriteChannelRing(c, source, ch.ringWritePosition, count);
  ch.ringWritePosition = (ch.ringWritePosition + count) % ring;
  return r;
}

// Refills count bytes from the source: straight on inside the segment, then silence for a
// sound played once or the loop over and over. Returns the first write error.
int32_t RefillRing(int16_t c, uint32_t count) {
  SoundChannel& ch = SoundChannels[c];
  int32_t result = 0;
  auto keep = [&](int32_t r) { if (result == 0) result = r; };
  while (count > 0) {
    const uint32_t end = ch.segmentStart + ch.segmentLength;
    if (ch.readPosition + count < end) {
      keep(QueueRing(c, ch.source + ch.readPosition, count));
      ch.readPosition += count;
      return result;
    }
    const uint32_t left = end > ch.readPosition ? end - ch.readPosition : 0;
    if (left) keep(QueueRing(c, ch.source + ch.readPosition, left));
    count -= left;
    ch.readPosition = end;
    if (ch.loopLength == 0) {
      keep(QueueRing(c, nullptr, count));
      uint16_t f = ch.flags.load(std::memory_order_relaxed);
      if (!(f & kChanSampleTail)) {
        ch.flags.store(f | kChanSampleTail, std::memory_order_relaxed);
        ch.tailCountdown = RingBytes(f);
      }
      return result;
    }
    ch.segmentStart = ch.readPosition = ch.loopStart;
    ch.segmentLength = ch.loopLength;
  }
  return result;
}

uint32_t PlayCursor(uint32_t id) {
  uint32_t cursor = 0;
  if (platform::GetAudioBufferPosition(id, cursor) != AudioResult::Ok) cursor = 0;
  return cursor;
}

uint32_t PlayedSince(uint32_t cursor, uint32_t writePos, uint32_t size) {
  return cursor >= writePos ? cursor - writePos : size - (writePos - cursor);
}

// The heard position after m more bytes were played.
uint32_t AdvanceHeard(const SoundChannel& ch, uint32_t m) {
  const uint64_t end = uint64_t(ch.segmentStart) + ch.segmentLength;
  const uint64_t heard = uint64_t(ch.heardPosition) + m;
  if (heard < end) return uint32_t(heard);
  if (ch.loopLength == 0 || ch.segmentLength == 0) return ch.segmentLength;
  // A loop shorter than the bytes played wraps more than once.
  return uint32_t(ch.segmentStart + (heard - end) % ch.segmentLength);
}

void EndChannel(int16_t c) {
  SoundChannel& ch = SoundChannels[c];
  platform::StopAudioBuffer(ch.buffer.load(std::memory_order_relaxed));
  ch.flags.fetch_and(uint16_t(~(kChanPlaying | kChanPaused)), std::memory_order_relaxed);
  if (ch.refillChunk) FreeStreamParts(ch);
}

// With the lock held.
void ReleaseChannel(int16_t c) {
  SoundChannel& ch = SoundChannels[c];
  uint32_t id = ch.buffer.load(std::memory_order_relaxed);
  if (!id) return;
  if (c == 0) {
    platform::StopPrimaryAudio();
  } else {
    platform::ReleaseAudioBuffer(id);
  }
  if (ch.refillChunk || ch.decodedBuffer || ch.codedBuffer || ch.file >= 0) FreeStreamParts(ch);
  ClearRecord(ch);
}

void UpdateSampleChannel(int16_t c) {
  SoundChannel& ch = SoundChannels[c];
  const uint32_t ring = RingBytes(ch.flags.load(std::memory_order_relaxed));
  const uint32_t cursor = PlayCursor(ch.buffer.load(std::memory_order_relaxed));
  if (cursor == ch.ringWritePosition) return;
  const uint32_t m = PlayedSince(cursor, ch.ringWritePosition, ring);
  ch.heardPosition = AdvanceHeard(ch, m);
  if (ch.flags.load(std::memory_order_relaxed) & kChanSampleTail) {
    if (ch.tailCountdown <= m) {
      EndChannel(c);
      return;
    }
    ch.tailCountdown -= m;
  }
  RefillRing(c, m);
}

// ---------------------------------------------------------------- streams

void StreamDecode(int16_t c, const uint8_t* coded, uint32_t codedCount, uint8_t* destination,
                  uint32_t count) {
  ImaStreamState& s = streamStates[c];
  s.sourceBegin = coded;
  s.source = coded;
  s.sourceEnd = coded + codedCount;
  s.destination = destination;
  s.destinationEnd = destination + count;
  s.bytesToProduce = count;
  // The file is read and sought by the refill, so the decoder only restores its loop state.
  if (SoundChannels[c].flags.load(std::memory_order_relaxed) & 2)
    ImaDecodeStereo(s, 0);
  else
    ImaDecodeMono(s, 0);
}

// Produces count decoded bytes at the decode write position: -1 silence, 1 after seeking
// the file to the file read position, 0 straight on.
void StreamRead(int16_t c, uint32_t count, int mode) {
  SoundChannel& ch = SoundChannels[c];
  const uint32_t size = DecodedBytes(ch.flags.load(std::memory_order_relaxed));
  if (mode == 1) SeekFile(ch.file, int64_t(kSoundCodecHeaderSize) + ch.fileReadPosition / 4, 0);
  while (count > 0) {
    const uint32_t piece = std::min(count, size - ch.decodeWritePosition);
    uint8_t* dst = ch.decodedBuffer + ch.decodeWritePosition;
    if (mode == -1) {
      std::memset(dst, 0, piece);
    } else {
      const uint32_t coded = piece / 4;
      // A short read leaves older bytes in the coded buffer: they still decode to the
      // right length, inside the buffers.
      ReadFile(ch.file, ch.codedBuffer, int32_t(coded));
      StreamDecode(c, ch.codedBuffer, coded, dst, piece);
      ch.fileReadPosition += piece;
    }
    ch.decodeWritePosition = (ch.decodeWritePosition + piece) % size;
    count -= piece;
  }
}

void UpdateStreamChannel(int16_t c) {
  SoundChannel& ch = SoundChannels[c];
  if (ch.refillChunk == 0 || !ch.decodedBuffer) return;
  const uint32_t size = DecodedBytes(ch.flags.load(std::memory_order_relaxed));
  const uint32_t p = ch.heardPosition % size;
  if (p == ch.decodeWritePosition) return;
  const uint32_t freeBytes = PlayedSince(p, ch.decodeWritePosition, size);
  const uint32_t chunk = ch.refillChunk;
  if (freeBytes < chunk) return;
  uint32_t n = freeBytes > 2 * chunk ? 2 * chunk : chunk;
  if (ch.flags.load(std::memory_order_relaxed) & kChanStreamTail) {
    if (ch.streamTailCountdown <= n) {
      EndChannel(c);
      return;
    }
    ch.streamTailCountdown -= n;
  }
  // The first read after entering the loop takes the pending seek, whichever refill it is in.
  auto read = [&](uint32_t count) {
    StreamRead(c, count, rewindPending[c] ? 1 : 0);
    rewindPending[c] = false;
  };
  while (n > 0) {
    const uint32_t end = ch.fileSegmentStart + ch.fileSegmentLength;
    if (ch.fileReadPosition + n < end) {
      read(n);
      return;
    }
    const uint32_t left = end > ch.fileReadPosition ? end - ch.fileReadPosition : 0;
    if (left) read(left);
    n -= left;
    ch.fileReadPosition = end;
    if (ch.fileLoopLength == 0) {
      StreamRead(c, n, -1);
      uint16_t f = ch.flags.load(std::memory_order_relaxed);
      if (!(f & kChanStreamTail)) {
        ch.flags.store(f | kChanStreamTail, std::memory_order_relaxed);
        ch.streamTailCountdown = size;
      }
      return;
    }
    ch.fileSegmentStart = ch.fileReadPosition = ch.fileLoopStart;
    ch.fileSegmentLength = ch.fileLoopLength;
    rewindPending[c] = true;  // seek back for every pass
  }
}

}  // namespace

// ---------------------------------------------------------------- laws

int32_t VolumeToHundredths(int32_t volume) {
  if (volume > 127) volume = 127;
  if (volume <= 0) return kSilenceHundredths;
  return int32_t(1600.0 * std::log(volume * 0.007874));
}

int32_t PanToHundredths(int32_t pan) {
  int32_t p = pan & 0xFF;
  if (p == 0) p = 1;
  if (p == 128) return 0;
  if (p < 128) return int32_t(1600.0 * std::log(p * 0.007874));
  return int32_t(-1600.0 * std::log((256 - p) * 0.007874));
}

void StereoCopy(int16_t channel, uint8_t* destination, const uint8_t* source, uint32_t count) {
  const uint16_t flags = ValidChannel(channel) ? SoundChannels[channel].flags.load(std::memory_order_relaxed) : 0;
  const int mode = Mixer.MixerSurround.load(std::memory_order_relaxed) +
                   Mixer.MixerSwap.load(std::memory_order_relaxed);
  if ((flags & kChanCountMask) != 2 || mode == 0) {
    std::memcpy(destination, source, count);
    return;
  }
  auto get = [](const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); };
  auto put = [](uint8_t* p, int16_t v) {
    p[0] = uint8_t(uint16_t(v) & 0xFF);
    p[1] = uint8_t(uint16_t(v) >> 8);
  };
  auto neg = [](int16_t v) { return int16_t(uint16_t(0u - uint16_t(v))); };  // -32768 stays
  const uint32_t frames = count / 4;
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t l = get(source + 4 * i), r = get(source + 4 * i + 2);
    int16_t nl = l, nr = r;
    if (mode == 1) {
      nl = neg(l);
    } else if (mode == 2) {
      nl = r;
      nr = l;
    } else {
      nl = r;
      nr = neg(l);
    }
    put(destination + 4 * i, nl);
    put(destination + 4 * i + 2, nr);
  }
  std::memcpy(destination + 4 * frames, source + 4 * frames, count - 4 * frames);
}

// ---------------------------------------------------------------- device

namespace {

void CloseSound() {
  if (!Mixer.initialised.load()) return;
  // After a fault the pass holding the lock may never end: then the sound stays as it is.
  std::unique_lock<std::recursive_mutex> hold(soundLock, std::defer_lock);
  if (platform::FaultRelease()) {
    if (!platform::TryLockFree(soundLock)) return;
    hold = std::unique_lock<std::recursive_mutex>(soundLock, std::adopt_lock);
  }
  Mixer.lockFlag.store(1);
  StopTimerSlot(0);
  {
    if (!hold.owns_lock()) hold.lock();  // waits out a pass under way
    // After a fault only the device goes (with every buffer): the records no longer matter.
    if (!platform::FaultRelease())
      for (int16_t c = kSoundChannelCount - 1; c >= 0; --c) ReleaseChannel(c);
    platform::CloseAudio();
    Mixer.device.store(0);
    Mixer.initialised.store(0);
  }
  Mixer.lockFlag.store(0);
}

}  // namespace

int32_t InitSound(platform::WindowHandle window, YieldFn yield, int32_t rate) {
  platform::Trace("InitSound " + std::to_string(rate));
  CloseSound();
  Mixer.yield.store(yield);
  if (AudioResult r = platform::OpenAudio(window); r != AudioResult::Ok) return int32_t(r);
  for (int16_t c = 0; c < kSoundChannelCount; ++c) ClearRecord(SoundChannels[c]);
  platform::AudioCaps caps;
  AudioResult r = platform::GetAudioCaps(caps);
  platform::AudioFormat format;
  format.bitsPerSample = caps.primary16Bit ? 16 : 8;
  format.channels = caps.primaryStereo ? 2 : 1;
  format.rate = rate > 0 ? uint32_t(rate) : platform::kAudioDeviceRate;
  if (r == AudioResult::Ok) r = platform::SetPrimaryAudioFormat(format);
  if (r != AudioResult::Ok) {
    platform::CloseAudio();
    return int32_t(r);
  }
  // Without the timer service nothing would ever refill a ring: report no sound.
  if (!TimerService.running.load(std::memory_order_acquire)) {
    platform::CloseAudio();
    return kFail;
  }
  // Both stereo switches start off whatever the stored options say; only the audio options'
  // toggles set them. The stored surround option is on by default, and the music would
  // otherwise reach every player with its left side negated.
  Mixer.MixerSwap.store(0);
  Mixer.MixerSurround.store(0);
  Mixer.device.store(1);
  Mixer.initialised.store(1);
  SoundChannels[0].flags.store(uint16_t((caps.primary16Bit ? kChan16Bit : kChan8Bit) |
                                        format.channels | kChanPlaying));
  SoundChannels[0].buffer.store(1);  // the primary output has no id of its own
  platform::PlayPrimaryAudio();
  Mixer.tickRunning.store(0);
  Mixer.lockFlag.store(0);
  if (StartTimerSlot(0, 50, &SoundTimerTick, 2) != 0) {
    CloseSound();
    return kFail;
  }
  return 0;
}

void ShutdownSound() {
  platform::Trace("ShutdownSound");
  CloseSound();
}

void LockSound() {
  while (!soundLock.try_lock()) {
    if (YieldFn y = Mixer.yield.load())
      y();
    else
      platform::SleepMs(1);
  }
  ++lockDepth;
}

// An unlock without a lock of this thread's is ignored rather than undoing someone else's.
void UnlockSound() {
  if (lockDepth == 0) return;
  --lockDepth;
  soundLock.unlock();
}

// ---------------------------------------------------------------- playing

int32_t PlaySample(int16_t channel, const uint8_t* data, uint32_t length, uint32_t loopStart,
                   uint32_t loopLength, uint16_t flags, int32_t rate, int32_t volume,
                   int32_t pan) {
  if (!Mixer.device.load() || length == 0 || channel < 1 || channel > 6 || !data) return kFail;
  const uint16_t count = flags & kChanCountMask;
  if ((count != 1 && count != 2) || rate < int32_t(platform::kAudioRateMin) ||
      rate > int32_t(platform::kAudioRateMax))
    return kFail;
  std::lock_guard<std::recursive_mutex> hold(soundLock);
  if (SoundChannels[channel].buffer.load()) StopChannel(channel);

  flags = uint16_t((flags | kChan16Bit) & ~(kChan8Bit | kChanPlaying | kChanPaused |
                                              kChanSampleTail | kChanStreamTail));
  const uint32_t ring = RingBytes(flags);
  // Lengths and loops come from files: keep whole frames inside the sample.
  const uint32_t align = count * 2u;
  length -= length % align;
  loopStart -= loopStart % align;
  loopLength -= loopLength % align;
  if (length == 0) return kFail;
  if (loopStart >= length || loopLength > length - loopStart) loopLength = 0;
  if (loopLength == 0) loopStart = 0;

  platform::AudioBufferDesc desc;
  desc.format.channels = count;
  desc.format.bitsPerSample = 16;
  desc.format.rate = uint32_t(rate);
  desc.bytes = ring;
  if (flags & kChanCtrlPan) desc.controls |= platform::kAudioControlPan;
  if (flags & kChanCtrlFrequency) desc.controls |= platform::kAudioControlFrequency;
  if (flags & kChanCtrlVolume) desc.controls |= platform::kAudioControlVolume;

  SoundChannel& ch = SoundChannels[channel];
  platform::AudioBufferId id = 0;
  if (AudioResult r = platform::CreateAudioBuffer(desc, id); r != AudioResult::Ok) return int32_t(r);
  ch.buffer.store(id, std::memory_order_release);
  ch.flags.store(flags, std::memory_order_relaxed);
  auto fail = [&]() {
    platform::ReleaseAudioBuffer(id);
    ClearRecord(ch);
    return kFail;
  };
  if (WriteChannelRing(channel, nullptr, 0, ring) != 0) return fail();
  SetChannelPan(channel, pan);
  SetChannelVolume(channel, volume);
  SetChannelFrequency(channel, rate);
  platform::SetAudioBufferPosition(id, 0);

  ch.refillChunk = 0;
  ch.file = -1;
  ch.ringWritePosition = 0;
  ch.tailCountdown = 0;
  ch.heardPosition = 0;
  ch.source = data;
  ch.segmentStart = 0;
  ch.segmentLength = length;
  ch.loopStart = loopStart;
  ch.loopLength = loopLength;
  if (length > ring) {
    if (WriteChannelRing(channel, data, 0, ring) != 0) return fail();
    ch.readPosition = ring;
  } else {
    ch.readPosition = 0;
    if (RefillRing(channel, ring) != 0) return fail();
    // Ended inside the first fill: its last byte is heard after its own length.
    if (loopLength == 0 && (ch.flags.load(std::memory_order_relaxed) & kChanSampleTail))
      ch.tailCountdown = length;
  }
  ch.ringWritePosition = 0;
  platform::PlayAudioBuffer(id);
  ch.flags.fetch_or(kChanPlaying, std::memory_order_relaxed);
  return 0;
}

int32_t PlaySoundRecord(int16_t channel, const SoundRecord& record, int32_t volume) {
  const int32_t pan = (channel == 2 || channel == 4) ? 255 : 0;
  return PlaySample(channel, record.samples, record.length, record.loopStart, record.loopLength,
                    kFlagsSoundRecord, 22050, 2 * volume, pan);
}

int32_t PlayStream(int16_t channel, const char* path, uint32_t, uint32_t, uint16_t flags,
                   int32_t rate, int32_t volume) {
  if (!Mixer.device.load() || (channel != 5 && channel != 6) || !path) return kFail;
  const uint16_t count = flags & kChanCountMask;
  // Only IMA file streams of the device's rate exist.
  if ((count != 1 && count != 2) || !(flags & kChanIma) || rate != int32_t(platform::kAudioDeviceRate))
    return kFail;
  std::lock_guard<std::recursive_mutex> hold(soundLock);
  if (SoundChannels[channel].buffer.load()) StopChannel(channel);

  const uint32_t size = count * kStreamDecodedPerChannel;  // rate x 4 x 2 per channel
  const uint32_t chunk = count * kStreamChunkPerChannel;
  auto* decoded = static_cast<uint8_t*>(std::malloc(size));
  auto* coded = static_cast<uint8_t*>(std::malloc(3 * chunk));
  auto freeAll = [&]() {
    std::free(decoded);
    std::free(coded);
    return kFail;
  };
  if (!decoded || !coded) return freeAll();
  // Checked first so that a missing or short music file is silent, not an error box.
  if (!FileExists(path) || GetFileLength(path) < int64_t(kSoundCodecHeaderSize + size / 4))
    return freeAll();
  const int32_t file = OpenFileSlot(path, "rb");
  if (file < 0) return freeAll();
  auto closeAll = [&]() {
    CloseFile(file);
    return freeAll();
  };
  uint8_t head[kSoundCodecHeaderSize];
  ImaStreamState& state = streamStates[channel];
  state = ImaStreamState{};
  if (ReadFile(file, head, int32_t(sizeof head)) != 0 ||
      !ReadSoundCodecHeader(head, sizeof head, state.header))
    return closeAll();
  const SoundCodecHeader& h = state.header;
  // The decoded buffer is filled whole from the file before playing starts.
  // The refills read every code the header counts: a file holding fewer would fail a read
  // on the sound tick, where its error box would end the game.
  if (h.codec != (count == 2 ? kCodecImaStereo : kCodecImaMono) || !ValidImaHeader(h, count == 2) ||
      h.decodedLength < size || GetFileLength(path) < int64_t(kSoundCodecHeaderSize) + h.codedLength)
    return closeAll();
  const uint32_t fileLoopStart = 4 * h.loopStart;
  if (ReadFile(file, coded, int32_t(size / 4)) != 0) return closeAll();
  // The first decode in place before the channel exists: the channel's flags are not set
  // yet, so decode by the given layout.
  state.sourceBegin = state.source = coded;
  state.sourceEnd = coded + size / 4;
  state.destination = decoded;
  state.destinationEnd = decoded + size;
  state.bytesToProduce = size;
  if (count == 2) ImaDecodeStereo(state, 0); else ImaDecodeMono(state, 0);

  if (PlaySample(channel, decoded, size, 0, size, flags, rate, volume, 127) != 0) return closeAll();
  SoundChannel& ch = SoundChannels[channel];
  ch.decodedBuffer = decoded;
  ch.codedBuffer = coded;
  ch.refillChunk = chunk;
  ch.file = file;
  ch.fileSegmentStart = 0;
  ch.fileSegmentLength = h.decodedLength;
  ch.fileLoopStart = fileLoopStart;
  ch.fileLoopLength = h.decodedLength - fileLoopStart;
  ch.fileReadPosition = size;
  ch.decodeWritePosition = 0;
  ch.streamTailCountdown = 0;
  rewindPending[channel] = false;  // the file is read on from behind the first fill
  return 0;
}

void StopChannel(int16_t channel) {
  if (platform::TracingOn()) platform::Trace("StopChannel " + std::to_string(channel));
  // The primary output goes only with the device.
  if (!ValidChannel(channel) || channel == 0) return;
  if (!SoundChannels[channel].buffer.load()) return;
  std::lock_guard<std::recursive_mutex> hold(soundLock);
  ReleaseChannel(channel);
}

uint16_t GetChannelStatus(int16_t channel) {
  if (!ValidChannel(channel)) return 0;
  SoundChannel& ch = SoundChannels[channel];
  const uint32_t id = ch.buffer.load(std::memory_order_acquire);
  if (!id) return 0;
  const uint16_t flags = ch.flags.load(std::memory_order_relaxed);
  if (channel == 0) return flags & kChanPlaying;
  uint32_t status = 0;
  if (platform::GetAudioBufferStatus(id, status) != AudioResult::Ok) status = 0;
  return (status & platform::kAudioStatusPlaying) ? (flags & kChanPlaying) : (flags & kChanPaused);
}

int32_t IsChannelPlaying(int16_t channel) {
  return (GetChannelStatus(channel) & kChanPlaying) ? 1 : 0;
}

uint32_t GetStreamPosition(int16_t channel) {
  if (!ValidChannel(channel) || channel == 0) return 0;
  std::lock_guard<std::recursive_mutex> hold(soundLock);
  SoundChannel& ch = SoundChannels[channel];
  const uint32_t id = ch.buffer.load(std::memory_order_relaxed);
  if (!id) return 0;
  const uint32_t ring = RingBytes(ch.flags.load(std::memory_order_relaxed));
  const uint32_t cursor = PlayCursor(id);
  if (cursor == ch.ringWritePosition) return ch.heardPosition;
  return AdvanceHeard(ch, PlayedSince(cursor, ch.ringWritePosition, ring));
}

// ---------------------------------------------------------------- settings of a channel

void SetChannelVolume(int16_t channel, int32_t volume) {
  if (!ValidChannel(channel) || channel == 0) return;
  if (uint32_t id = SoundChannels[channel].buffer.load(std::memory_order_acquire))
    platform::SetAudioBufferVolume(id, VolumeToHundredths(volume));
}

void SetChannelVolume64(int16_t channel, int32_t volume) { SetChannelVolume(channel, 2 * volume); }

void SetChannelPan(int16_t channel, int32_t pan) {
  if (!ValidChannel(channel) || channel == 0) return;
  SoundChannel& ch = SoundChannels[channel];
  if (uint32_t id = ch.buffer.load(std::memory_order_acquire)) {
    const uint8_t p = (pan & 0xFF) == 0 ? 1 : uint8_t(pan & 0xFF);
    ch.pan.store(p, std::memory_order_relaxed);
    platform::SetAudioBufferPan(id, PanToHundredths(p));
  }
}

void SetChannelFrequency(int16_t channel, int32_t hertz) {
  if (!ValidChannel(channel) || channel == 0) return;
  SoundChannel& ch = SoundChannels[channel];
  if (uint32_t id = ch.buffer.load(std::memory_order_acquire)) {
    ch.frequency.store(uint16_t(hertz), std::memory_order_relaxed);
    if (hertz >= 0) platform::SetAudioBufferFrequency(id, uint32_t(hertz));
  }
}

void SetChannelPosition(int16_t channel, uint32_t byteOffset) {
  if (!ValidChannel(channel) || channel == 0) return;
  if (uint32_t id = SoundChannels[channel].buffer.load(std::memory_order_acquire))
    platform::SetAudioBufferPosition(id, byteOffset);
}

void ToggleChannelPause(int16_t channel) {
  if (!ValidChannel(channel) || channel == 0) return;
  SoundChannel& ch = SoundChannels[channel];
  if (!ch.buffer.load()) return;
  std::lock_guard<std::recursive_mutex> hold(soundLock);
  const uint32_t id = ch.buffer.load(std::memory_order_relaxed);
  if (!id) return;
  const uint16_t f = ch.flags.load(std::memory_order_relaxed);
  if (f & kChanPaused) {
    platform::PlayAudioBuffer(id);
    ch.flags.store(uint16_t((f & ~kChanPaused) | kChanPlaying), std::memory_order_relaxed);
  } else if (f & kChanPlaying) {  // an ended sound stays ended
    platform::StopAudioBuffer(id);
    ch.flags.store(uint16_t((f & ~kChanPlaying) | kChanPaused), std::memory_order_relaxed);
  }
}

void PauseAllChannels(int16_t mode) {
  platform::Trace("PauseAllChannels " + std::to_string(mode));
  if (!Mixer.device.load()) return;
  if (mode == 0) {
    Mixer.lockFlag.store(1);  // the tick stands still until the matching resume
    std::lock_guard<std::recursive_mutex> hold(soundLock);
    for (int16_t c = kSoundChannelCount - 1; c >= 0; --c) {
      const uint32_t id = SoundChannels[c].buffer.load(std::memory_order_relaxed);
      if (!id) continue;
      if (c == 0)
        platform::StopPrimaryAudio();
      else
        platform::StopAudioBuffer(id);
    }
  } else if (mode == 1 || mode == 2) {
    std::lock_guard<std::recursive_mutex> hold(soundLock);
    for (int16_t c = 0; c < kSoundChannelCount; ++c) {
      SoundChannel& ch = SoundChannels[c];
      const uint32_t id = ch.buffer.load(std::memory_order_relaxed);
      const uint16_t f = ch.flags.load(std::memory_order_relaxed);
      // Only what still plays: an ended ring would loop its stale bytes.
      if (!id || !(f & kChanPlaying) || (f & kChanPaused)) continue;
      if (c == 0)
        platform::PlayPrimaryAudio();
      else
        platform::PlayAudioBuffer(id);
    }
    Mixer.lockFlag.store(0);
  }
}

void ToggleStereoSwap() { Mixer.MixerSwap.fetch_xor(2); }

void SetStereoSwap(uint8_t on) { Mixer.MixerSwap.store(on ? 2 : 0); }

void SetMixerSurround(uint8_t on) { Mixer.MixerSurround.store(on ? 1 : 0); }

// ---------------------------------------------------------------- the tick

void SoundTimerTick() {
  if (Mixer.lockFlag.load() || !Mixer.initialised.load()) return;
  std::unique_lock<std::recursive_mutex> hold(soundLock, std::try_to_lock);
  if (!hold.owns_lock()) return;  // held by the main thread: skip this pass
  if (Mixer.lockFlag.load() || !Mixer.initialised.load()) return;
  Mixer.tickRunning.store(1);
  onSoundTick = true;
  for (int16_t c = 1; c < kSoundChannelCount; ++c)
    if (GetChannelStatus(c) & kChanPlaying) UpdateSampleChannel(c);
  for (int16_t c : {int16_t(5), int16_t(6)})
    if (GetChannelStatus(c) & kChanPlaying) UpdateStreamChannel(c);
  onSoundTick = false;
  Mixer.tickRunning.store(0);
}
