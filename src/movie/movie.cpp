// The film player: AVX films of 256-colour delta frames with IMA stereo sound, drawn straight
// into the back buffer, the sound kept about 2.5 s ahead in a looping ring on channel 1 and
// the frame clock slaved to how much of it is queued.
//
// The file is outside input: every length it gives is held against the part, the record and
// the buffer it lands in, and a film that cannot be played whole answers -1 with a message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "movie/avxlayout.h"
#include "movie/movie_internal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/settings.h"
#include "shell/timers.h"

// The buffers lent to the player. OpenMovie copies this record into Movie.buffers, so a change
// made here while a film is open has no effect until the next one is opened.
MovieBuffersData MovieBuffers;
// All state of the one film that can be open. A fileLength other than 0 is what marks it as open,
// and MovieStep, PresentMovieFrame and OpenMovie all go by that.
MovieState Movie;

namespace {

// Kept outside Movie so that ResetState does not clear it; Fail needs it to name the film in its
// message.
std::string FilmPath;

bool SoundOn() { return AppState.soundAvailable != 0; }
int32_t FilmVolume() { return 2 * int32_t(Options.MusicVol); }

// A film's name is a data name ("MOVIES\\NIGHT16.AVX"); messages write it as paths are
// written here.
std::string ShownPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Records the reason for MovieFailure and prints it. It closes nothing: the -1 travels up through
// the callers, and the file and credits memory stay held until CloseMovie or the next OpenMovie.
int32_t Fail(const char* why) {
  std::snprintf(Movie.error, sizeof Movie.error, "%s", why);
  std::fprintf(stderr, "Film %s: %s\n", ShownPath(FilmPath).c_str(), why);
  return -1;
}

// Why the film's file cannot be played, given its length (-1: no regular file of that name).
const char* WhatIsWrongWithTheFile(const char* path, int64_t length) {
  if (length == 0) return "the film file is empty";
  if (length > int64_t(UINT32_MAX)) return "the film file is larger than 4 GiB";
  char host[4096];
  std::error_code ec;
  if (platform::ResolvePath(path, host, sizeof host) && std::filesystem::is_directory(host, ec))
    return "the film's name is a folder";
  // A path that cannot be resolved falls through both tests and is reported as a film that does
  // not exist.
  if (platform::ResolvePath(path, host, sizeof host) && std::filesystem::exists(host, ec))
    return "the film is not a regular file";
  return "no such film";
}

uint8_t* Data() { return Movie.buffers.data; }

// Reads count bytes at the film's read position; a film shorter than its own lengths is
// damaged, and is told so before a read past its end could ask the error hook.
int32_t ReadExact(uint8_t* to, uint32_t count) {
  if (count == 0) return 0;
  // fileRead does not pass fileLength, so the subtraction cannot wrap. The count moves on after a
  // successful read alone, which keeps it in step with the bytes delivered.
  if (Movie.fileLength - Movie.fileRead < count) return Fail("the file ends inside a part");
  if (ReadFile(Movie.file, to, int32_t(count)) != 0) return Fail("read error");
  Movie.fileRead += count;
  return 0;
}

// The composite background and the screen share one row length.
int32_t Pitch() { return DisplayState.ScreenPitch > 0 ? DisplayState.ScreenPitch : kBackBufferWidth; }
// The rows of 16-bit pixels that the composite can hold at the current pitch, at most the back
// buffer's height. Pitch falls back to a fixed width when the display gives none, so this does not
// divide by zero.
uint32_t CompositeRows() {
  return std::min<uint32_t>(kBackBufferHeight, kMovieCompositeBytes / 2 / uint32_t(Pitch()));
}
// Answers 0 without a pitch, unlike Pitch: it bounds writes to the real screen, where a made-up
// row length would be wrong.
size_t ScreenCount() {
  return DisplayState.ScreenPitch > 0 ? size_t(DisplayState.ScreenPitch) * kBackBufferHeight : 0;
}

uint16_t DisplayColour(uint16_t rgb565) {
  uint16_t c = rgb565;
  if (DisplayState.Is555) Convert565To555(&c, &c, 1);
  return c;
}

// A Picture8 into the composite at (x, y), cut to it; keyed leaves palette entry 0 out.
void DrawIntoComposite(const Picture8& p, int32_t x, int32_t y, bool keyed) {
  const int32_t pitch = Pitch();
  const int32_t rows = int32_t(CompositeRows());
  // Only the right and bottom edges are cut, so x and y must not be negative; the callers pass 0
  // or 35 for x and 0 for y.
  for (int32_t j = 0; j < p.Height && y + j < rows; ++j) {
    for (int32_t i = 0; i < p.Width && x + i < pitch; ++i) {
      const uint8_t b = p.Pixels[size_t(j) * p.Width + size_t(i)];
      // Keyed on the colour looked up, as all 8-bit drawing is: index 0 may hold a colour.
      const uint16_t colour = p.PaletteColour(b);
      if (keyed && colour == 0) continue;
      Movie.composite[size_t(y + j) * size_t(pitch) + size_t(x + i)] = DisplayColour(colour);
    }
  }
}

bool LoadWhole(const std::string& name, uint8_t* buffer, uint32_t capacity, uint32_t& length,
               const char*& why) {
  if (!FileExists(name.c_str())) {
    why = "a credits picture is missing";
    return false;
  }
  const int64_t n = GetFileLength(name.c_str());
  // capacity is the size of the destination, so the length is checked before any byte is loaded.
  // length is set on success alone, and on failure why points to a literal that needs no freeing.
  if (n <= 0 || uint64_t(n) > capacity) {
    why = "a credits picture is larger than its buffer";
    return false;
  }
  if (LoadFile(name.c_str(), buffer, capacity) != n) {
    why = "a credits picture cannot be read";
    return false;
  }
  length = uint32_t(n);
  return true;
}

// Clearing the pointers lets this run again at no cost, as happens when a failed open is followed
// by another one. ResetState overwrites these pointers, so it must come after this call.
void FreeCredits() {
  std::free(Movie.credits);
  for (uint8_t*& c : Movie.cycle) {
    std::free(c);
    c = nullptr;
  }
  std::free(Movie.composite);
  Movie.credits = nullptr;
  Movie.composite = nullptr;
}

// The credits pictures beside the film, and the film's background composed into the
// composite background.
int32_t PrepareCredits(const std::string& path) {
  // When something below fails, the blocks already obtained stay in Movie and the caller,
  // OpenMovie, frees them all with FreeCredits.
  Movie.credits = static_cast<uint8_t*>(std::malloc(kMovieCreditsBytes));
  for (uint8_t*& c : Movie.cycle) c = static_cast<uint8_t*>(std::malloc(kMovieCycleBytes));
  // Zeroed memory, because a background smaller than the composite leaves the pixels to its right
  // and below unwritten.
  Movie.composite = static_cast<uint16_t*>(std::calloc(kMovieCompositeBytes / 2, 2));
  if (!Movie.credits || !Movie.cycle[0] || !Movie.cycle[1] || !Movie.cycle[2] || !Movie.composite)
    return Fail("no memory for the credits");
  // Both separators count, since film names may be written with backslashes. A name without a
  // folder looks for the pictures under their bare names.
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const char* why = nullptr;
  if (!LoadWhole(folder + "credits.pbm", Movie.credits, kMovieCreditsBytes, Movie.creditsLength, why))
    return Fail(why);
  // Only the packed header is checked here. The picture stays packed in Movie.credits until
  // DecodeMovieFrame unpacks it at the start of a later part.
  PackedPicture8 packed;
  if (!ReadPackedPicture8(Movie.credits, Movie.creditsLength, packed))
    return Fail("credits.pbm is not a packed picture");
  static const char* const kCycles[3] = {"cykl1.bm", "cykl2.bm", "cykl3.bm"};
  for (int i = 0; i < 3; ++i) {
    if (!LoadWhole(folder + kCycles[i], Movie.cycle[i], kMovieCycleBytes, Movie.cycleLength[i], why))
      return Fail(why);
    Picture8 p;
    if (!ReadPicture8(Movie.cycle[i], Movie.cycleLength[i], p)) return Fail("a cycle picture is damaged");
  }
  // The background, as wide as the back buffer: what of it fits the composite is used. It
  // may be larger than the frame picture, so it is read into a buffer of its own.
  const std::string background = path.substr(0, path.size() - 3) + "BM";
  std::vector<uint8_t> file(kMovieBackgroundMaxBytes);
  uint32_t length = 0;
  if (!LoadWhole(background, file.data(), uint32_t(file.size()), length, why)) return Fail(why);
  Picture16 bg;
  if (!ReadPicture16(file.data(), length, bg)) return Fail("the background picture is damaged");
  // Rows in the composite are one screen pitch apart, not one picture width. A background 800 wide
  // on a pitch of 640 is cut to its first 640 columns, and a narrower one leaves a gap at the end
  // of each row.
  const int32_t pitch = Pitch();
  const uint32_t rows = std::min<uint32_t>(bg.Height, CompositeRows());
  const uint32_t cols = std::min<uint32_t>(bg.Width, uint32_t(pitch));
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x)
      Movie.composite[size_t(y) * size_t(pitch) + x] = DisplayColour(bg.Pixel(x, y));
  return 1;
}

// readPart runs one ahead in numbering: at decodePart + 1 the reader is still filling the part
// being decoded. NextPartWhenLoaded raises it to decodePart + 2 when the reader goes on to the
// next part, and Playing closes the gap again when the decoder follows.
bool SamePart() { return Movie.readPart == Movie.decodePart + 1; }

// Reads on after a frame or while buffering: the rest of the part being decoded, or the
// next part into the front of the buffer that the decoder has already passed.
int32_t ReadOn(uint32_t limit) {
  // The inner min turns a readLoaded beyond readLength into 0 bytes left instead of a wrapped,
  // huge count.
  if (SamePart()) return ReadMovieData(Movie.readLoaded, std::min(limit, Movie.readLength - std::min(Movie.readLength, Movie.readLoaded)));
  // The next part overwrites the front of the same buffer, so it may fill up to the decoder's
  // cursor and no further: with the cursor at 5,000 and 3,000 bytes loaded, 2,000 may be read.
  // Going past it would destroy frames not yet decoded.
  const uint32_t room = Movie.cursor > Movie.readLoaded ? Movie.cursor - Movie.readLoaded : 0;
  return ReadMovieData(Movie.readLoaded, std::min(limit, room));
}

// The next part's header once the part being read is loaded whole.
int32_t NextPartWhenLoaded() {
  if (!SamePart() || Movie.readLoaded < Movie.readLength) return 1;
  // Overwrites readLength with the next part's length, while decodeLength keeps that of the part
  // still being decoded. At the end of the file the answer is 0 and the reader still moves on,
  // with a length of 0, so nothing more is read.
  if (ReadMoviePartHeader() < 0) return -1;
  Movie.readLoaded = 0;
  ++Movie.readPart;
  return 1;
}

// Decodes one block into the linear decode buffer, then copies it to the ring. The stream state in
// Movie.sound carries on from block to block; only its pointers and its byte count are set anew.
// Callers have checked that four times coded fits the decode buffer.
void DecodeAudio(uint32_t at, uint32_t coded) {
  ImaStreamState& s = Movie.sound;
  s.source = Data() + at;
  s.sourceEnd = s.source + coded;
  s.destination = Movie.buffers.soundDecode;
  s.destinationEnd = Movie.buffers.soundDecode + kMovieDecodeBytes;
  s.bytesToProduce = 4 * coded;
  ImaDecodeStereo(s, 0);
  // Measured from where the decoder left its destination pointer, so the ring receives what was
  // really produced.
  uint32_t produced = uint32_t(s.destination - Movie.buffers.soundDecode);
  const uint8_t* from = Movie.buffers.soundDecode;
  while (produced > 0) {
    // Cuts the copy at the ring's end. With 1,000 bytes of ring left and 1,500 produced, the first
    // pass copies 1,000 and wraps ringWrite to 0, and the second copies the other 500.
    const uint32_t n = std::min(produced, kMovieRingBytes - Movie.ringWrite);
    std::memcpy(Movie.buffers.soundRing + Movie.ringWrite, from, n);
    from += n;
    produced -= n;
    Movie.ringWrite = (Movie.ringWrite + n) % kMovieRingBytes;
  }
}

// The audio block at the cursor: its coded bytes in whole groups of 8, or 0 when damaged.
bool AudioBlock(uint32_t end, uint32_t& length, uint32_t& coded) {
  if (Movie.cursor + 4 > end) return false;
  length = Le32(Data() + Movie.cursor);
  if (length < 4 || length > end - Movie.cursor) return false;
  // Drops an incomplete last group: a length of 30 has 26 bytes after the field, of which 24 are
  // decoded. The cursor is not moved here, so PlayFrame and StreamMovieAudio can both call this on
  // the same block.
  coded = (length - 4) & ~7u;
  return true;
}

// Plays the record at the cursor: picture, subtitles, sound, then clock. It answers 1 to go on, 0
// after the last frame of the last part and -1 on a fault. Playing calls it once the record is
// whole in the buffer.
int32_t PlayFrame() {
  const uint32_t start = Movie.cursor;
  if (uint64_t(start) + 4 > Movie.decodeLength) return Fail("a frame record runs past its part");
  const uint32_t record = Le32(Data() + start);
  if (record < 4 || record > Movie.decodeLength - start) return Fail("a frame record runs past its part");
  const uint32_t end = start + record;
  const bool sound = SoundOn();
  // Remembers where the ring was being heard at this frame. If the film later falls far behind,
  // Playing waits for the looping sound to come back to this place.
  if (sound) Movie.syncMark = GetStreamPosition(kMovieSoundChannel);
  Movie.cursor += 4;
  // Leaves the cursor on the audio block's length field, which is where AudioBlock and
  // StreamMovieAudio expect it.
  if (DecodeMovieFrame(end) < 0) return -1;
  if (Options.DialogOnOff == 1 || !sound) DrawMovieOverlays();
  uint32_t length = 0, coded = 0;
  if (!AudioBlock(end, length, coded)) return Fail("an audio block runs past its frame");
  if (4 * coded > kMovieDecodeBytes) return Fail("an audio block is larger than the decode buffer");
  if (sound && StreamMovieAudio(end) < 0) return -1;
  // Added to the due time rather than counted from now, so a frame shown late does not delay those
  // after it. StreamMovieAudio has already shifted the same value by the sound's lead.
  Movie.dueTime += Movie.frameTime;
  // Steps over the whole block, including odd bytes after the last group of 8 that were not
  // decoded.
  Movie.cursor += length;
  // framesDecoded stays equal to the count after a part's last frame, and that equality tells
  // DecodeMovieFrame to expect a new part header in the next record.
  if (Movie.framesDecoded == MovieFrameCount()) {
    ++Movie.partsFinished;
    if (Movie.partsFinished == Movie.partCount) return 0;
  }
  // No limit of its own: ReadMovieData stops when the next frame comes due, so the time left over
  // between frames goes into loading.
  if (ReadOn(UINT32_MAX) < 0) return -1;
  return 1;
}

// One step of playback, in order: finish a resynchronisation, deal with a film that is late, wait
// for the frame's time, then decode if the record is whole. It returns 1 while there is more to
// do, so the caller keeps calling it, 0 at the end and -1 on a fault.
int32_t Playing() {
  // Far behind: resynchronise on the ring once the heard position is back where it was
  // at the last frame.
  if (Movie.buffering > kMovieResyncCount - 1) {
    if (SoundOn()) {
      const int64_t d = int64_t(GetStreamPosition(kMovieSoundChannel)) - int64_t(Movie.syncMark);
      // The ring loops, so the remembered position comes round again. Until it does, the film
      // stays muted and the step returns without touching the frame clock.
      if ((d < 0 ? -d : d) > int64_t(kMovieResyncTolerance)) return 1;
      SetChannelVolume(kMovieSoundChannel, FilmVolume());
    }
    Movie.buffering = 0;
    // With the time marked anew and a due time of 0, the next frame is due at once.
    Movie.dueTime = 0;
    MarkTime();
  }
  if (MovieFrameDue() < kMovieLateTicks) {
    // The ring keeps looping while no new sound is written to it, so it is muted rather than heard
    // repeating.
    if (SoundOn()) SetChannelVolume(kMovieSoundChannel, 0);
    // Gives the read below 10 ticks from now; with the old, overdue time ReadMovieData would stop
    // at once whenever the waiting frame is already whole.
    Movie.dueTime = 10;
    MarkTime();
    const int32_t n = ReadOn(kMovieBufferingRead);
    if (n < 0) return -1;
    ++Movie.buffering;
    if (n == 0) {
      // Nothing more could be read, so further buffering would gain nothing: the count jumps to
      // the value at which the next step resynchronises.
      Movie.buffering = kMovieResyncCount;
    } else {
      Movie.dueTime = kMovieBufferAgain;
    }
    return 1;
  }
  if (MovieFrameDue() > 1) return 1;
  // At most a tick: through the clock's sleep, so that the ticks go on meanwhile.
  for (int i = 0; i < 100 && MovieFrameDue() > 0 && TimerService.running.load(); ++i) platform::SleepMs(1);

  // The decoder follows the reader into the next part, which was loaded from the front of the
  // buffer, hence a cursor of 0. readLength already holds that part's length, and SamePart is true
  // again from here on.
  if (Movie.cursor >= Movie.decodeLength) {
    ++Movie.decodePart;
    Movie.cursor = 0;
    Movie.decodeLength = Movie.readLength;
  }
  // When the reader has gone on to the next part, the current one was loaded completely, so its
  // records need no check and count as whole.
  Movie.whole = 1;
  if (SamePart()) {
    const uint32_t loaded = Movie.readLoaded > Movie.cursor ? Movie.readLoaded - Movie.cursor : 0;
    // The record's length field must itself be loaded before it can be read; otherwise the bytes
    // there may be left over from an earlier part.
    if (loaded < 4) {
      Movie.whole = 0;
    } else {
      const uint32_t record = Le32(Data() + Movie.cursor);
      if (record < 4 || record > Movie.decodeLength - Movie.cursor)
        return Fail("a frame record runs past its part");
      if (loaded < record) Movie.whole = 0;
    }
  }
  if (Movie.whole) {
    const int32_t r = PlayFrame();
    if (r <= 0) return r;
  } else {
    // Once the whole file is in, a frame that is not whole never will be.
    if (Movie.fileRead >= Movie.fileLength) return Fail("the file ends inside a frame");
    // Nothing is read here. The loading happens in the late branch above, where whole being 0 lets
    // ReadMovieData go on even past the due time.
    Movie.dueTime = kMovieBufferAgain;
  }
  return NextPartWhenLoaded();
}

void ResetState() {
  // Forgets the file slot and the credits pointers without releasing them, so OpenMovie calls
  // CloseMovie and FreeCredits first.
  Movie = MovieState{};
  Movie.buffers = MovieBuffers;
}

bool Enough(const uint8_t* p, uint32_t have, uint32_t need) { return p && have >= need; }

}  // namespace

// This and the next three read the header of the part being decoded, which DecodeMovieFrame copies
// out of the data buffer because loading the next part overwrites the front of that buffer.
uint16_t MovieFrameCount() { return Le16(Movie.partHeader + 4); }
uint16_t MovieFrameWidth() { return Le16(Movie.partHeader + 6); }
uint16_t MovieFps() { return Le16(Movie.partHeader + 10); }
uint8_t MoviePaletteKind() { return Movie.partHeader[14]; }

// The ticks until the next frame: with a due time of 8, 3 ticks after the mark give 5 and 11 ticks
// give -3. The unsigned difference stays right when the tick counter wraps.
int32_t MovieFrameDue() {
  const uint32_t passed = CurrentTick() - TimerService.frameMark.load(std::memory_order_relaxed);
  return int32_t(int64_t(Movie.dueTime) - int64_t(passed));
}

// Reads a part's length field into readLength and answers 1, or 0 at the end of the file. Any
// other outcome leaves readLength at 0. Resetting readLoaded and counting readPart is left to the
// callers.
int32_t ReadMoviePartHeader() {
  if (Movie.fileRead >= Movie.fileLength) {
    Movie.readLength = 0;
    return 0;
  }
  uint8_t field[4];
  if (ReadExact(field, 4) < 0) {
    Movie.readLength = 0;
    return -1;
  }
  const uint32_t length = Le32(field);
  if (length < 4) {
    Movie.readLength = 0;
    return Fail("a part length is below 4");
  }
  if (length - 4 > Movie.buffers.dataBytes) {
    Movie.readLength = 0;
    return Fail("a part is longer than the data buffer");
  }
  Movie.readLength = length - 4;
  return 1;
}

int32_t ReadMovieData(uint32_t offset, uint32_t count) {
  // At the end of the file the part keeps its length: a part cut short must never pass for
  // one loaded whole, or its last frame would be decoded from stale bytes.
  if (count == 0 || Movie.fileRead >= Movie.fileLength || offset >= Movie.readLength) return 0;
  // Bounded by the part, the buffer and the file together. offset is below readLength here, and
  // ReadMoviePartHeader keeps readLength within dataBytes, so no subtraction wraps.
  count = std::min({count, Movie.readLength - offset, Movie.buffers.dataBytes - offset,
                    Movie.fileLength - Movie.fileRead});
  uint32_t total = 0;
  // Reading goes on in small pieces while the next frame is more than a tick away. When the
  // waiting frame is not whole it goes on regardless, since there is nothing to show before the
  // data is in.
  while (total < count && (MovieFrameDue() > 1 || !Movie.whole)) {
    const uint32_t n = std::min(kMoviePlayingPiece, count - total);
    if (ReadExact(Data() + offset + total, n) < 0) return -1;
    total += n;
    // Updated after each piece, so stopping early or failing leaves readLoaded exact for the next
    // call to continue from.
    Movie.readLoaded = offset + total;
  }
  return int32_t(total);
}

// Decodes the picture half of a record ending at end: a part header if one is due, an optional
// palette and the video chunk. PlayFrame has put the cursor just after the record's length, and on
// success it is left on the audio block. Faults may leave the cursor part way.
int32_t DecodeMovieFrame(uint32_t end) {
  DisplayState.ViewX.store(0);
  uint8_t* data = Data();
  if (Movie.framesDecoded == MovieFrameCount()) {
    if (end - Movie.cursor < kMoviePartHeaderBytes) return Fail("a part header runs past its frame");
    std::memcpy(Movie.partHeader, data + Movie.cursor, kMoviePartHeaderBytes);
    Movie.framesDecoded = 0;
    if (MovieFps() == 0) return Fail("a part plays at 0 frames per second");
    // Whole ticks: 15 frames per second give 200 / 15 = 13, and the fraction is dropped. With
    // sound on, StreamMovieAudio makes up for the drift by moving the due time.
    Movie.frameTime = 200 / MovieFps();
    Movie.cursor += kMoviePartHeaderBytes;
    if (Movie.mode == kMovieModeCredits) {
      // Runs at a part's start, so 4 finished parts means the fifth is beginning; its composite is
      // replaced by the credits picture. framePicture serves as scratch space here, before a
      // packed frame of this record is expanded into it.
      if (Movie.partsFinished == 4) {
        Picture8 p;
        if (UnpackPicture(Movie.credits, Movie.creditsLength, Movie.buffers.framePicture,
                          Movie.buffers.framePictureBytes) &&
            ReadPicture8(Movie.buffers.framePicture, Movie.buffers.framePictureBytes, p))
          DrawIntoComposite(p, 0, 0, false);
      } else if (Movie.partsFinished == 7) {
        Picture8 p;
        if (ReadPicture8(Movie.cycle[0], Movie.cycleLength[0], p)) DrawIntoComposite(p, 35, 0, true);
      }
    }
  }

  // Checks the chunk at the cursor against the record's end without moving the cursor, so the code
  // below can still reach the chunk's bytes.
  auto chunk = [&](uint8_t& type, uint32_t& length) {
    if (end - Movie.cursor < kMovieChunkHeaderBytes) return false;
    type = data[Movie.cursor];
    length = Le32(data + Movie.cursor + 2);
    return length >= kMovieChunkHeaderBytes && length <= end - Movie.cursor;
  };
  uint8_t type = 0;
  uint32_t length = 0;
  if (!chunk(type, length)) return Fail("a chunk runs past its frame");
  if (type > 2) {
    if (type == 4) {
      const uint8_t* colours = data + Movie.cursor + kMovieChunkHeaderBytes;
      const uint32_t bytes = length - kMovieChunkHeaderBytes;
      if (MoviePaletteKind() == 0) {
        if (bytes < kMoviePaletteRgbBytes) return Fail("a palette chunk is too short");
        RgbToPixels(colours, Movie.palette, 256);
      } else {
        if (bytes > kMoviePaletteWordsBytes) return Fail("a palette chunk holds more than 256 colours");
        // A chunk with fewer than 256 colours replaces the first entries and leaves the rest as
        // they were: 100 bytes set entries 0 to 49.
        for (uint32_t i = 0; i < bytes / 2; ++i) Movie.palette[i] = Le16(colours + 2 * i);
        if (DisplayState.Is555) Convert565To555(Movie.palette, Movie.palette, bytes / 2);
      }
    }
    Movie.cursor += length;
    if (!chunk(type, length)) return Fail("a chunk runs past its frame");
    if (type > 2) return Fail("a frame has no video chunk");
  }

  // Stays null for a repeat chunk and for a packed frame that cannot be expanded. Both then count
  // as a decoded frame that changes no pixel, so timing and sound go on.
  const uint8_t* delta = nullptr;
  size_t deltaBytes = 0;
  if (type == 1) {
    // A delta's own header begins at the chunk's length field, so the chunk's first two bytes are
    // skipped and taken off the size.
    delta = data + Movie.cursor + 2;
    deltaBytes = length - 2;
  } else if (type == 2) {
    // A frame whose expanded size does not fit the frame picture draws nothing.
    if (UnpackFrameRle(data + Movie.cursor + kMovieChunkHeaderBytes, length - kMovieChunkHeaderBytes,
                       Movie.buffers.framePicture, Movie.buffers.framePictureBytes)) {
      delta = Movie.buffers.framePicture;
      // An expanded delta starts with its own 32-bit size; the min keeps a larger value from
      // reaching past the frame picture.
      deltaBytes = std::min<size_t>(Le32(delta), Movie.buffers.framePictureBytes);
    }
  }
  if (delta) {
    const uint16_t w = MovieFrameWidth();
    // Held from reading the screen pointer until the rows are marked, so the pointer and pitch
    // belong together while the delta is drawn.
    std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
    uint16_t* screen = DisplayState.ScreenPixels;
    const uint16_t pitch = uint16_t(std::clamp<int32_t>(DisplayState.ScreenPitch, 0, 65535));
    if (screen) {
      const uint32_t number = uint32_t(Movie.framesDecoded) + 1;
      // In credits mode the first 74 frames of the eighth part are drawn without the composite
      // behind them. framesDecoded has not been raised yet, hence the + 1.
      const bool unkeyed = Movie.partsFinished == 7 && number >= 1 && number <= 74;
      if (Movie.mode == kMovieModeCredits && !unkeyed && Movie.composite) {
        const size_t composite = size_t(CompositeRows()) * size_t(Pitch());
        ApplyDeltaWindowKey(w, delta, deltaBytes, 0, 0, pitch, screen, ScreenCount(), Movie.palette,
                            Movie.composite, std::min(composite, ScreenCount()));
      } else {
        ApplyDeltaWindow(w, delta, deltaBytes, 0, 0, pitch, screen, ScreenCount(), Movie.palette);
      }
      MarkScreenRows(0, kBackBufferHeight);  // a delta frame may touch any row
    }
    // Applied even when there is no screen to draw on. Deltas build on earlier frames, so skipping
    // one would leave PresentMovieFrame with a wrong picture from then on.
    ApplyDelta8(delta, deltaBytes, Movie.buffers.frameCopy, Movie.buffers.frameCopyBytes);
  }
  ++Movie.framesDecoded;
  Movie.cursor += length;

  if (Movie.mode == kMovieModeCredits) {
    if (Movie.partsFinished >= 7 && Movie.partsFinished <= 18) {
      // framesDecoded already counts this frame, so frames 1, 2, 3 take pictures 1, 2, 0. They go
      // into the composite after the frame was drawn and so show behind the next one.
      const int i = Movie.framesDecoded % 3;
      Picture8 p;
      if (ReadPicture8(Movie.cycle[i], Movie.cycleLength[i], p)) DrawIntoComposite(p, 35, 0, true);
    } else if (Movie.partsFinished == 19 && SoundOn() && MovieFrameCount() > 0) {
      const int32_t count = MovieFrameCount();
      // Fades the sound out over the twentieth part: after 25 of 100 frames the volume is three
      // quarters, and after the last it is 0.
      const int32_t left = std::max(0, count - int32_t(Movie.framesDecoded));
      SetChannelVolume(kMovieSoundChannel, int32_t(int64_t(FilmVolume()) * left / count));
    }
  }
  return 1;
}

// Looks at one record at a time, the one at overlayCursor, so the file must list its records in
// the order they are shown. Called after DecodeMovieFrame, whose frame has just been counted and
// drawn underneath.
void DrawMovieOverlays() {
  const uint8_t* o = Movie.buffers.overlay;
  // The length is compared first so that the subtraction in the second test cannot wrap; a film
  // without subtitles has a length of 0 and ends here.
  if (!o || Movie.overlayLength < kMovieOverlayHeaderBytes ||
      Movie.overlayCursor > Movie.overlayLength - kMovieOverlayHeaderBytes)
    return;
  const uint8_t* r = o + Movie.overlayCursor;
  const uint16_t first = Le16(r), last = Le16(r + 2), x = Le16(r + 4), y = Le16(r + 6);
  const uint16_t w = Le16(r + 10), h = Le16(r + 12);
  const uint64_t size = kMovieOverlayHeaderBytes + uint64_t(w) * h * 2;
  if (size > Movie.overlayLength - Movie.overlayCursor) return;  // a cut record shows nothing
  const uint16_t n = Movie.framesDecoded;
  // The last frame is the first one without the picture: a record from 10 to 14 shows on frames 10
  // to 13. On frame 14 the cursor moves on, and the next record is looked at from the following
  // frame.
  if (Movie.overlayShowing && n == last) {
    Movie.overlayShowing = 0;
    Movie.overlayCursor += uint32_t(size);
  } else if (!Movie.overlayShowing && n == first) {
    Movie.overlayShowing = 1;
  }
  if (!Movie.overlayShowing) return;
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  uint16_t* screen = DisplayState.ScreenPixels;
  const int32_t pitch = DisplayState.ScreenPitch;
  if (!screen || pitch <= 0) return;
  const uint8_t* px = r + kMovieOverlayHeaderBytes;
  for (uint32_t j = 0; j < h && y + j < uint32_t(kBackBufferHeight); ++j)
    for (uint32_t i = 0; i < w && x + i < uint32_t(pitch); ++i) {
      const uint16_t c = Le16(px + 2 * (size_t(j) * w + i));
      // Colour 0 is left out, so the film shows through there.
      if (c) screen[size_t(y + j) * size_t(pitch) + x + i] = c;
    }
  MarkScreenRows(y, std::min<int32_t>(int32_t(y) + h, kBackBufferHeight));
}

// Moves the frame clock to suit the sound, then queues this frame's block. It needs the sound on
// and the cursor at the audio block; it leaves the cursor in place, and PlayFrame steps over the
// block.
int32_t StreamMovieAudio(uint32_t end) {
  uint32_t length = 0, coded = 0;
  if (!AudioBlock(end, length, coded)) return Fail("an audio block runs past its frame");
  if (4 * coded > kMovieDecodeBytes) return Fail("an audio block is larger than the decode buffer");
  uint32_t w = Movie.ringWrite;
  const uint32_t p = GetStreamPosition(kMovieSoundChannel);
  // A write position behind the heard one has wrapped round the ring, so one ring length is added
  // before taking the distance between them.
  if (w < p) w += kMovieRingBytes;
  const int32_t lead = int32_t((w - p) / 2000);
  const int32_t d = std::abs(kMovieTargetLead - lead);
  // Too little sound queued brings the next frame, and with it the next block, forward; too much
  // puts it off. A lead 3 units of 2,000 bytes under the target makes the frame due 3 ticks
  // sooner.
  if (lead < kMovieTargetLead) {
    Movie.dueTime -= d;
  } else {
    Movie.dueTime += d;
  }
  DecodeAudio(Movie.cursor + 4, coded);
  return 1;
}

// Checks the buffers, loads the pictures and subtitles, and opens the file, but reads nothing of
// the film itself: MovieStep does that in pieces. Answers 1 or -1.
int32_t OpenMovie(const char* path, int32_t mode) {
  // Comes before ResetState, which would otherwise lose the slot of a film still open.
  if (Movie.fileLength != 0) CloseMovie();
  FreeCredits();
  ResetState();
  FilmPath = path ? path : "";
  const MovieBuffersData& b = Movie.buffers;
  if (!path || FilmPath.size() < 3) return Fail("no film name");
  if (!Enough(b.data, b.dataBytes, kMoviePreRollBytes) || !Enough(b.overlay, b.overlayBytes, kMovieOverlayBytes) ||
      !Enough(b.framePicture, b.framePictureBytes, kMovieFramePictureBytes) ||
      !Enough(b.soundRing, b.soundRingBytes, kMovieRingBytes) ||
      !Enough(b.soundDecode, b.soundDecodeBytes, kMovieDecodeBytes) ||
      !Enough(b.frameCopy, b.frameCopyBytes, kMovieFrameCopyBytes))
    return Fail("a film buffer is missing or too small");
  std::memset(b.overlay, 0, b.overlayBytes);
  // The gap between the pre-roll and the first frame's sound stays silent.
  std::memset(b.soundRing, 0, kMovieRingBytes);
  Movie.mode = mode == kMovieModeCredits ? uint8_t(kMovieModeCredits) : uint8_t(kMovieModeScene);
  // Done while no file is open yet, so a failure has just the credits memory to give back.
  if (Movie.mode == kMovieModeCredits && PrepareCredits(FilmPath) < 0) {
    FreeCredits();
    return -1;
  }
  const std::string dlg = FilmPath.substr(0, FilmPath.size() - 3) + "DLG";
  if (FileExists(dlg.c_str())) {
    const int64_t n = GetFileLength(dlg.c_str());
    if (n < 0 || uint64_t(n) > b.overlayBytes || LoadFile(dlg.c_str(), b.overlay, b.overlayBytes) != n) {
      FreeCredits();
      return Fail("the subtitle file does not fit its buffer");
    }
    // A damaged one is said once; the film plays without its subtitles.
    std::vector<DlgRecordLayout> records;
    std::string fault;
    if (ReadDlgLayout(b.overlay, size_t(n), records, fault)) {
      // Set only for a file whose records all passed. It stays at its reset value for a damaged
      // one, and DrawMovieOverlays then has nothing to show.
      Movie.overlayLength = uint32_t(n);
    } else {
      std::fprintf(stderr, "Film subtitles %s: %s; the film plays without them\n", ShownPath(dlg).c_str(),
                   fault.c_str());
      std::memset(b.overlay, 0, b.overlayBytes);
    }
  }
  const int64_t length = FileExists(path) ? GetFileLength(path) : -1;
  if (length <= 0 || length > int64_t(UINT32_MAX)) {
    FreeCredits();
    return Fail(WhatIsWrongWithTheFile(path, length));
  }
  const int32_t slot = OpenFileSlot(path, "rb");
  if (slot < 0) {
    FreeCredits();
    return Fail("the film cannot be opened");
  }
  Movie.file = slot;
  // Set after the last step that can fail, because this is what marks the film as open.
  Movie.fileLength = uint32_t(length);
  Movie.openingState = 1;
  return 1;
}

// One short step per call, so the caller can do other work in between. openingState goes from 1 to
// 5 while the film loads and is 0 during playback. Answers 1 to go on, 0 at the end and -1 on a
// fault or with no film open.
int32_t MovieStep() {
  if (Movie.fileLength == 0) return -1;  // no film open
  uint8_t* data = Data();
  switch (Movie.openingState) {
    case 1:
      if (ReadExact(data, kMovieFileHeaderBytes) < 0) return -1;
      Movie.partCount = data[0];
      if (data[3] != kMovieFileMark) return Fail("not a film (byte 3 is not 0x10)");
      if (Movie.partCount == 0) return Fail("a film of no parts");
      Movie.openingRemaining = kMoviePreRollBytes;
      Movie.openingState = 2;
      return 1;
    case 2: {
      const uint32_t n = std::min(kMovieOpeningPiece, Movie.openingRemaining);
      // The offset grows as openingRemaining shrinks, so the pieces land one after another from
      // the start of the data buffer.
      if (ReadExact(data + (kMoviePreRollBytes - Movie.openingRemaining), n) < 0) return -1;
      Movie.openingRemaining -= n;
      if (Movie.openingRemaining == 0) Movie.openingState = 3;
      return 1;
    }
    case 3: {
      Movie.sound = ImaStreamState{};
      ReadSoundCodecHeader(data, kSoundCodecHeaderSize, Movie.sound.header);
      Movie.sound.sourceBegin = data + kSoundCodecHeaderSize;
      Movie.sound.source = Movie.sound.sourceBegin;
      Movie.sound.sourceEnd = Movie.sound.source + kMoviePreRollCodedBytes;
      Movie.sound.destination = Movie.buffers.soundRing;
      Movie.sound.destinationEnd = Movie.buffers.soundRing + kMovieRingBytes;
      Movie.sound.bytesToProduce = kMoviePreRollSoundBytes;
      // Decodes the pre-roll straight into the ring. It must happen before state 4, which loads
      // the first part over the same data buffer.
      ImaDecodeStereo(Movie.sound, 0);
      Movie.ringWrite = kMovieRingStart;
      if (ReadMoviePartHeader() < 0) return -1;
      // Taken now because state 5 reads the second part's length into readLength.
      Movie.decodeLength = Movie.readLength;
      Movie.openingRemaining = Movie.readLength;
      Movie.readLoaded = 0;
      Movie.openingState = 4;
      return 1;
    }
    case 4: {
      const uint32_t n = std::min(kMovieOpeningPiece, Movie.openingRemaining);
      if (ReadExact(data + Movie.readLoaded, n) < 0) return -1;
      Movie.readLoaded += n;
      Movie.openingRemaining -= n;
      if (Movie.openingRemaining == 0) Movie.openingState = 5;
      return 1;
    }
    case 5:
      // The first part is in: the next one is the part being read from now on.
      if (ReadMoviePartHeader() < 0) return -1;
      Movie.readLoaded = 0;
      ++Movie.readPart;
      if (SoundOn()) {
        // Started only after the pre-roll is in the ring and the first part is loaded, so the
        // sound does not run ahead while the film is still opening.
        PlaySample(kMovieSoundChannel, Movie.buffers.soundRing, kMovieRingBytes, 0, kMovieRingBytes,
                   kFlagsFilmRing, 44100, 64, 127);
        SetChannelVolume(kMovieSoundChannel, FilmVolume());
        Movie.syncMark = GetStreamPosition(kMovieSoundChannel);
      }
      // Starts the frame clock last, so the time spent opening does not count as delay.
      MarkTime();
      Movie.openingState = 0;
      return Playing();
    default:
      return Playing();
  }
}

int32_t CloseMovie() {
  // The channel plays from the ring buffer, so it is stopped before the caller may reuse that
  // memory.
  if (SoundOn()) StopChannel(kMovieSoundChannel);
  FreeCredits();
  SetFileErrorHandler(nullptr);
  int32_t result = 1;
  if (Movie.file >= 0) {
    if (CloseFile(Movie.file) != 0) result = -1;
    Movie.file = -1;
  }
  // Marks the film as closed even when closing the file failed. The error text is not cleared, so
  // MovieFailure still answers after this.
  Movie.fileLength = 0;
  return result;
}

// Redraws the whole current picture from the 8-bit frame copy, where decoding draws only the
// changes. Answers 1 with no film open and 0 otherwise, even if there was nothing to draw on.
int32_t PresentMovieFrame() {
  if (Movie.fileLength == 0) return 1;
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  uint16_t* screen = DisplayState.ScreenPixels;
  const int32_t pitch = DisplayState.ScreenPitch;
  const uint32_t w = MovieFrameWidth();
  const uint8_t* copy = Movie.buffers.frameCopy;
  if (!screen || pitch <= 0 || w == 0 || !copy) return 0;
  // The frame copy stores no height, so the rows are what fits in it at this width; w was checked
  // against 0 above.
  const uint32_t rows = std::min<uint32_t>(kBackBufferHeight, Movie.buffers.frameCopyBytes / w);
  if (Movie.mode != kMovieModeCredits) {
    const uint32_t n = std::min<uint32_t>(w, uint32_t(pitch));
    for (uint32_t y = 0; y < rows; ++y)
      PaletteLine(copy + size_t(y) * w, screen + size_t(y) * size_t(pitch), Movie.palette, n);
    MarkScreenRows(0, int32_t(rows));
    return 0;
  }
  // Borrows the frame picture buffer to build a 640 x 480 picture. Nothing in it has to last
  // between frames, as a packed frame is expanded into it afresh.
  uint16_t* picture = reinterpret_cast<uint16_t*>(Movie.buffers.framePicture + kPicture16HeaderBytes);
  const uint32_t n = std::min<uint32_t>(w, 640);
  std::memset(picture, 0, size_t(640) * 480 * 2);
  for (uint32_t y = 0; y < rows; ++y) PaletteLine(copy + size_t(y) * w, picture + size_t(y) * 640, Movie.palette, n);
  // Both are in the display's format already.
  if (Movie.composite)
    RestoreRectRgb565(0, 0, 640, int16_t(std::min<uint32_t>(480, CompositeRows())), uint16_t(Pitch()), 0, 0,
                      Movie.composite);
  // Drawn after the composite, so that the film's picture lies over the background.
  RestoreRectKeyRgb565(0, 0, 640, 480, 640, 0, 0, picture);
  return 0;
}

// Points into Movie, so the text changes with the next failure and is reset when another film is
// opened.
const char* MovieFailure() { return Movie.error; }
