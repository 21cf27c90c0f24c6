/*
 * Walks a film's bytes, or a subtitle file's, from front to back and turns them into lists of
 * records, stopping at the first length or count that does not fit. ReadAvxLayout nests parts,
 * frame records and chunks, and the end of one level bounds the next, so the subtractions for what
 * is left cannot wrap. ReadDlgLayout does the same over a single flat level. No state is kept
 * between calls: the results and the fault text go into the caller's objects.
 */
#include "movie/avxlayout.h"

#include <string>

namespace {

// These two readers build little-endian values byte by byte, so odd offsets are allowed: the bytes
// 0x34 0x12 give 0x1234. They check no bounds, which is why a size test stands before their uses
// below.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
std::string N(uint64_t v) { return std::to_string(v); }

// The shortest chunk of each video type: a repeat is its header alone; a delta carries its
// 8-byte header from the chunk's byte 2, a packed delta its own from byte 6.
constexpr uint32_t kVideoChunkMinimum[3] = {6, 10, 14};

struct Walker {
  std::string& fault;

  // Returning false lets a check end the walk in one statement, and lets readChunk hand the same
  // answer up. The caller's string stays as it was when the walk succeeds.
  bool Fault(const std::string& text) {
    fault = text;
    return false;
  }
};

}  // namespace

bool ReadAvxLayout(const uint8_t* bytes, size_t size, uint32_t dataBytes, AvxLayout& layout,
                   std::string& fault) {
  layout = AvxLayout{};
  Walker w{fault};
  if (size < kMovieFileHeaderBytes) return w.Fault("truncated: " + N(size) + " bytes, shorter than the 4-byte header");
  if (bytes[3] != kMovieFileMark) return w.Fault("not a film: byte 3 is " + N(bytes[3]) + ", not 16");
  layout.parts = bytes[0];
  if (layout.parts == 0) return w.Fault("the header counts no part");
  if (size < kAvxPartsOffset)
    return w.Fault("truncated: " + N(size) + " bytes, the pre-roll ends at " + N(kAvxPartsOffset));

  size_t pos = kAvxPartsOffset;
  for (uint16_t p = 0; p < layout.parts; ++p) {
    const std::string part = "part " + N(p);
    if (size - pos < 4)
      return w.Fault("truncated: the file ends at " + N(size) + " before " + part + " of " + N(layout.parts));
    const uint32_t length = Get32(bytes + pos);
    if (length < 4) return w.Fault(part + ": length " + N(length) + " is shorter than its own 4 bytes");
    // Both sides leave out the length field, so a length near 2^32 cannot wrap a sum. With 100
    // bytes left in the file, a length of 100 passes (96 against 96) and 101 fails.
    if (length - 4 > size - pos - 4)
      return w.Fault("truncated: " + part + " at " + N(pos) + " is " + N(length) + " bytes long, " +
                     N(size - pos) + " are left in the file");
    AvxPartLayout pl;
    pl.bytes = length - 4;
    pl.offset = pos;
    if (pl.bytes > dataBytes)
      return w.Fault(part + ": " + N(pl.bytes) + " bytes, more than the " + N(dataBytes) + "-byte data buffer");
    // Past this check the record loop runs at least once, so the part header has been read before
    // the count comparison after the loop uses pl.frames.
    if (pl.bytes == 0) return w.Fault(part + " has no frame");

    const size_t end = pos + length;
    size_t cursor = pos + 4;
    uint16_t index = 0;
    while (cursor < end) {
      // index is 16 bits wide: without this stop it would wrap, reach 1 again and take a later
      // record for the one with the part header.
      if (index == 0xFFFF) return w.Fault(part + ": more than 65,535 frame records");
      ++index;
      const std::string frame = part + " frame " + N(index);
      if (end - cursor < 4) return w.Fault(frame + ": the record length is cut off by the part's end");
      const uint32_t record = Get32(bytes + cursor);
      if (record < 4 || record > end - cursor)
        return w.Fault(frame + ": record length " + N(record) + " does not lie inside the part (" +
                       N(end - cursor) + " bytes left)");
      const size_t recordEnd = cursor + record;
      size_t c = cursor + 4;
      // The part header stands between the record length and the first chunk of a part's first
      // record; later records go straight to their chunks.
      if (index == 1) {
        if (recordEnd - c < kMoviePartHeaderBytes) return w.Fault(frame + ": the part header is cut off");
        pl.frames = Get16(bytes + c + 4);
        pl.width = Get16(bytes + c + 6);
        pl.fps = Get16(bytes + c + 10);
        pl.paletteKind = bytes[c + 14];
        if (pl.frames == 0) return w.Fault(part + ": the header counts no frame");
        if (pl.fps == 0) return w.Fault(part + ": fps 0");
        layout.partList.push_back(pl);
        c += kMoviePartHeaderBytes;
      }
      AvxFrameLayout fl;
      fl.part = p;
      fl.index = index;
      fl.offset = cursor;

      // One chunk: its type and its length, which counts its own header and must end inside
      // the record.
      uint8_t type = 0;
      uint32_t chunk = 0;
      auto readChunk = [&](const char* what) {
        if (recordEnd - c < kMovieChunkHeaderBytes) return w.Fault(frame + ": no " + std::string(what) + " chunk");
        type = bytes[c];
        chunk = Get32(bytes + c + 2);
        if (chunk < kMovieChunkHeaderBytes || chunk > recordEnd - c)
          return w.Fault(frame + ": a chunk of type " + N(type) + " is " + N(chunk) + " bytes long, " +
                         N(recordEnd - c) + " are left in the record");
        return true;
      };
      if (!readChunk("video")) return false;
      // Types above 2 are not video. One such chunk may come first: type 4 is held against the
      // palette sizes, another type is stepped over by its length, and the chunk that follows has
      // to be video.
      if (type > 2) {
        if (type == 4) {
          const uint32_t colours = chunk - kMovieChunkHeaderBytes;
          if (pl.paletteKind != 0 && colours > kMoviePaletteWordsBytes)
            return w.Fault(frame + ": a palette chunk of " + N(colours) + " bytes, more than " +
                           N(kMoviePaletteWordsBytes));
          if (pl.paletteKind == 0 && colours < kMoviePaletteRgbBytes)
            return w.Fault(frame + ": a palette chunk of " + N(colours) + " bytes, fewer than the 768 of 256 RGB triples");
          fl.palette = true;
        }
        c += chunk;
        if (!readChunk("video")) return false;
        if (type > 2) return w.Fault(frame + ": a chunk of type " + N(type) + " where the video chunk belongs");
      }
      if (chunk < kVideoChunkMinimum[type])
        return w.Fault(frame + ": a video chunk of type " + N(type) + " of " + N(chunk) + " bytes, shorter than its header");
      if (type != 0 && pl.width == 0) return w.Fault(frame + ": a coded frame in a part of width 0");
      fl.video = type;
      c += chunk;

      if (recordEnd - c < 4) return w.Fault(frame + ": no audio block");
      const uint32_t audio = Get32(bytes + c);
      if (audio < 4 || audio > recordEnd - c)
        return w.Fault(frame + ": audio block length " + N(audio) + " does not lie inside the record (" +
                       N(recordEnd - c) + " bytes left)");
      // Whole groups of 8 coded bytes, each 32 bytes of sound.
      const uint64_t decoded = uint64_t(audio - 4) / 8 * 32;
      // An audio length of 28 leaves 24 coded bytes, 3 groups, so 96 bytes of sound; a remainder
      // below 8 adds nothing. The 64-bit value has room for four times a length near 4 GiB.
      if (decoded > kMovieDecodeBytes)
        return w.Fault(frame + ": an audio block decoding to " + N(decoded) + " bytes, more than the " +
                       N(kMovieDecodeBytes) + "-byte decode buffer");
      fl.audioBytes = uint32_t(decoded);
      c += audio;
      // The chunks and the audio block have to fill the record exactly: a record of 40 bytes whose
      // contents end after 36 is a fault.
      if (c != recordEnd)
        return w.Fault(frame + ": record length " + N(record) + ", its contents are " + N(c - cursor) + " bytes");
      layout.frames.push_back(fl);
      cursor = recordEnd;
    }
    if (index != pl.frames)
      return w.Fault(part + ": " + N(index) + " frame records, its header counts " + N(pl.frames));
    pos = end;
  }
  if (pos != size) return w.Fault(N(size - pos) + " bytes after the last part");
  return true;
}

bool ReadDlgLayout(const uint8_t* bytes, size_t size, std::vector<DlgRecordLayout>& records,
                   std::string& fault) {
  records.clear();
  if (size > kMovieOverlayBytes)
    return (fault = N(size) + " bytes, more than the " + N(kMovieOverlayBytes) + "-byte overlay buffer"), false;
  size_t pos = 0;
  while (pos < size) {
    const std::string record = "overlay " + N(records.size());
    if (size - pos < kMovieOverlayHeaderBytes) return (fault = record + ": the header is cut off"), false;
    DlgRecordLayout r;
    r.offset = pos;
    r.first = Get16(bytes + pos);
    r.last = Get16(bytes + pos + 2);
    r.x = Get16(bytes + pos + 4);
    r.y = Get16(bytes + pos + 6);
    r.w = Get16(bytes + pos + 10);
    r.h = Get16(bytes + pos + 12);
    // Two bytes a pixel, worked out in 64 bits because 65,535 x 65,535 x 2 does not fit 32. A
    // picture of 100 x 20 needs 4,000 bytes after its header.
    const uint64_t pixels = uint64_t(r.w) * r.h * 2;
    if (pixels > size - pos - kMovieOverlayHeaderBytes)
      return (fault = record + ": " + N(r.w) + " x " + N(r.h) + " pixels run past the end of the file"), false;
    records.push_back(r);
    pos += kMovieOverlayHeaderBytes + pixels;
  }
  return true;
}

// "MOVIES/NIGHT16.AVX" with "DLG" gives "MOVIES/NIGHT16.DLG". A name shorter than three characters
// gives the extension alone.
std::string AvxSiblingPath(const std::string& filmPath, const char* extension) {
  return filmPath.substr(0, filmPath.size() >= 3 ? filmPath.size() - 3 : 0) + extension;
}
