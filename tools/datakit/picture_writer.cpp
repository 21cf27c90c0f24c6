// Writers for pictures, delta frames, packed frames and frame streams.
#include "datakit/picture_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace datakit {
namespace {

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

void Cut(std::vector<uint8_t>& bytes, const std::optional<size_t>& truncateTo) {
  if (truncateTo && *truncateTo < bytes.size()) bytes.resize(*truncateTo);
}

void CheckPixelBytes(uint16_t w, uint16_t h, const std::vector<uint8_t>& pixels) {
  if (pixels.size() != size_t(w) * h)
    throw std::invalid_argument("picture: " + std::to_string(pixels.size()) + " pixel bytes for " +
                                std::to_string(w) + "x" + std::to_string(h));
  for (uint8_t b : pixels)
    if (b & 1) throw std::invalid_argument("picture: odd pixel byte " + std::to_string(b));
}

// Width, height and palette: the header both 8-bit forms share.
std::vector<uint8_t> Picture8Header(uint16_t w, uint16_t h, const Palette128& palette,
                                    const PictureDamage& damage) {
  std::vector<uint8_t> out;
  PutLe16(out, damage.width.value_or(w));
  PutLe16(out, damage.height.value_or(h));
  for (uint16_t c : palette) PutLe16(out, c);
  return out;
}

// Calls emit(value, length) for each stretch of equal bytes.
template <typename Emit>
void ForEachStretch(const uint8_t* bytes, size_t count, Emit emit) {
  for (size_t k = 0; k < count;) {
    size_t n = 1;
    while (k + n < count && bytes[k + n] == bytes[k]) ++n;
    emit(bytes[k], n);
    k += n;
  }
}

FlxChunkBytes Chunk(uint8_t type, const std::vector<uint8_t>& payload) {
  FlxChunkBytes c;
  c.bytes.push_back(type);
  c.bytes.push_back(0);
  PutLe32(c.bytes, uint32_t(6 + payload.size()));
  c.bytes.insert(c.bytes.end(), payload.begin(), payload.end());
  return c;
}

}  // namespace

void SetLe16At(std::vector<uint8_t>& bytes, size_t offset, uint16_t v) {
  if (offset > bytes.size() || bytes.size() - offset < 2) throw std::out_of_range("SetLe16At");
  bytes[offset] = uint8_t(v);
  bytes[offset + 1] = uint8_t(v >> 8);
}

void SetLe32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
  if (offset > bytes.size() || bytes.size() - offset < 4) throw std::out_of_range("SetLe32At");
  for (int k = 0; k < 4; ++k) bytes[offset + k] = uint8_t(v >> (8 * k));
}

std::vector<uint8_t> WritePicture16(uint16_t w, uint16_t h, const std::vector<uint16_t>& pixels,
                                    const PictureDamage& damage) {
  if (pixels.size() != size_t(w) * h)
    throw std::invalid_argument("Picture16: " + std::to_string(pixels.size()) + " pixels for " +
                                std::to_string(w) + "x" + std::to_string(h));
  std::vector<uint8_t> out;
  PutLe16(out, damage.width.value_or(w));
  PutLe16(out, damage.height.value_or(h));
  for (uint16_t c : pixels) PutLe16(out, c);
  Cut(out, damage.truncateTo);
  return out;
}

std::vector<uint8_t> WritePicture8(uint16_t w, uint16_t h, const Palette128& palette,
                                   const std::vector<uint8_t>& pixels, const PictureDamage& damage) {
  CheckPixelBytes(w, h, pixels);
  std::vector<uint8_t> out = Picture8Header(w, h, palette, damage);
  out.insert(out.end(), pixels.begin(), pixels.end());
  Cut(out, damage.truncateTo);
  return out;
}

std::vector<uint8_t> WritePackedPicture8(uint16_t w, uint16_t h, const Palette128& palette,
                                         const std::vector<uint8_t>& pixels, const PictureDamage& damage,
                                         size_t minRun) {
  CheckPixelBytes(w, h, pixels);
  minRun = std::max<size_t>(minRun, 1);
  std::vector<uint8_t> out = Picture8Header(w, h, palette, damage);
  ForEachStretch(pixels.data(), pixels.size(), [&](uint8_t v, size_t n) {
    while (n >= minRun) {
      const size_t part = std::min<size_t>(n, 255);
      out.push_back(uint8_t(v | 1));
      out.push_back(uint8_t(part));
      n -= part;
    }
    out.insert(out.end(), n, v);
  });
  Cut(out, damage.truncateTo);
  return out;
}

std::vector<uint8_t> WriteDeltaFrame(uint32_t start, const std::vector<DeltaRun>& runs,
                                     const FrameDamage& damage) {
  std::vector<uint8_t> body;
  for (const DeltaRun& r : runs) {
    if (r.indices.size() > 255) throw std::invalid_argument("DeltaFrame: a run of more than 255 pixels");
    body.push_back(r.skip);
    body.push_back(uint8_t(r.indices.size()));
    body.insert(body.end(), r.indices.begin(), r.indices.end());
  }
  std::vector<uint8_t> out;
  PutLe32(out, damage.size.value_or(uint32_t(8 + body.size())));
  PutLe32(out, damage.start.value_or(start));
  out.insert(out.end(), body.begin(), body.end());
  Cut(out, damage.truncateTo);
  return out;
}

std::vector<DeltaRun> DeltaRuns(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& next,
                                uint32_t* start) {
  if (previous.size() != next.size()) throw std::invalid_argument("DeltaRuns: frames of different sizes");
  const size_t n = next.size();
  std::vector<DeltaRun> runs;
  size_t at = 0;
  while (at < n && previous[at] == next[at]) ++at;
  *start = at < n ? uint32_t(at) : 0;
  size_t gap = 0;
  while (at < n) {
    while (gap > 255) {
      runs.push_back({255, {}});
      gap -= 255;
    }
    DeltaRun run{uint8_t(gap), {}};
    while (at < n && previous[at] != next[at] && run.indices.size() < 255) run.indices.push_back(next[at++]);
    runs.push_back(std::move(run));
    gap = 0;
    while (at < n && previous[at] == next[at]) ++at, ++gap;
  }
  return runs;
}

std::vector<uint8_t> WriteDeltaFrame(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& next,
                                     const FrameDamage& damage) {
  uint32_t start = 0;
  std::vector<DeltaRun> runs = DeltaRuns(previous, next, &start);
  return WriteDeltaFrame(start, runs, damage);
}

std::vector<uint8_t> WriteRleFrame(const std::vector<uint8_t>& deltaFrame, const FrameDamage& damage,
                                   size_t minRun) {
  if (deltaFrame.size() < 8) throw std::invalid_argument("RleFrame: a delta frame has an 8-byte header");
  minRun = std::max<size_t>(minRun, 1);
  std::vector<uint8_t> out(deltaFrame.begin(), deltaFrame.begin() + 8);
  if (damage.size) SetLe32At(out, 0, *damage.size);
  if (damage.start) SetLe32At(out, 4, *damage.start);
  ForEachStretch(deltaFrame.data() + 8, deltaFrame.size() - 8, [&](uint8_t v, size_t n) {
    // A literal FF would read as the escape, so FF goes out as a run of any length.
    while (n > 0 && (n >= minRun || v == 0xFF)) {
      const size_t part = std::min<size_t>(n, 255);
      out.push_back(0xFF);
      out.push_back(v);
      out.push_back(uint8_t(part));
      n -= part;
    }
    out.insert(out.end(), n, v);
  });
  Cut(out, damage.truncateTo);
  return out;
}

FlxChunkBytes FlxPaletteChunk(const Palette256& palette) {
  std::vector<uint8_t> payload;
  for (uint16_t c : palette) PutLe16(payload, c);
  return Chunk(4, payload);
}

FlxChunkBytes FlxRectChunk(int16_t x, int16_t y, int16_t w, int16_t h) {
  std::vector<uint8_t> payload;
  for (int16_t v : {x, y, w, h}) PutLe16(payload, uint16_t(v));
  return Chunk(3, payload);
}

FlxChunkBytes FlxRleChunk(const std::vector<uint8_t>& rleFrame) { return Chunk(2, rleFrame); }

FlxChunkBytes FlxDeltaChunk(const std::vector<uint8_t>& deltaFrame) {
  if (deltaFrame.size() < 8) throw std::invalid_argument("FlxDeltaChunk: a delta frame has an 8-byte header");
  FlxChunkBytes c;
  c.bytes.push_back(1);
  c.bytes.push_back(0);
  // The frame's own size field is the chunk length: the frame's bytes plus these two.
  PutLe32(c.bytes, uint32_t(deltaFrame.size() + 2));
  c.bytes.insert(c.bytes.end(), deltaFrame.begin() + 4, deltaFrame.end());
  return c;
}

FlxChunkBytes FlxEmptyChunk() { return Chunk(0, {}); }

FlxChunkBytes FlxRawChunk(uint8_t type, const std::vector<uint8_t>& payload) { return Chunk(type, payload); }

void SetChunkLength(FlxChunkBytes& chunk, uint32_t length) { SetLe32At(chunk.bytes, 2, length); }

std::vector<uint8_t> WriteFlxStream(const FlxHeader& header, const std::vector<FlxChunkBytes>& chunks,
                                    std::optional<size_t> truncateTo) {
  std::vector<uint8_t> out(20, header.unusedFill);
  uint16_t frames = 0;
  for (const FlxChunkBytes& c : chunks)
    if (!c.bytes.empty() && c.bytes[0] <= 2) ++frames;
  SetLe16At(out, 4, header.frameCount.value_or(frames));
  SetLe16At(out, 6, header.width);
  SetLe16At(out, 8, header.height);
  out[13] = header.mode;
  for (const FlxChunkBytes& c : chunks) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  Cut(out, truncateTo);
  return out;
}

}  // namespace datakit
