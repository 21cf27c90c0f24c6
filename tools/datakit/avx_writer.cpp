#include "datakit/avx_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "codecs/codecs.h"
#include "datakit/picture_writer.h"
#include "datakit/sound_writer.h"

namespace datakit {
namespace {

constexpr size_t kGroupValues = 16;  // 8 stereo frames: one 8-byte group of codes
constexpr size_t kPreRollValues = kAvxPreRollCodedBytes * 2;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Fail(const std::string& what) { throw std::invalid_argument("AVX film: " + what); }

std::vector<int16_t> PaddedSound(const std::vector<int16_t>& s) {
  std::vector<int16_t> out = s;
  out.resize((s.size() + kGroupValues - 1) / kGroupValues * kGroupValues, 0);
  return out;
}

// Every frame's samples follow the pre-roll's in one coded stream, so each block continues
// the decoder state where the one before it stopped.
struct CodedSound {
  std::vector<uint8_t> codes;
  std::vector<std::pair<size_t, size_t>> blocks;  // offset and length in `codes`, per frame
};

CodedSound EncodeSound(const AvxFilm& film) {
  if (film.stepIndex > 88) Fail("step index above 88");
  std::vector<int16_t> all = film.preRoll;
  all.resize(kPreRollValues, 0);
  std::vector<std::pair<size_t, size_t>> blocks;
  for (const AvxPart& part : film.parts)
    for (const AvxFrame& frame : part.frames) {
      const std::vector<int16_t> s = PaddedSound(frame.sound);
      blocks.emplace_back(all.size() / 2, s.size() / 2);
      all.insert(all.end(), s.begin(), s.end());
    }
  CodedSound out;
  out.codes = ImaEncode(all, true, film.predictor, film.rightPredictor, film.stepIndex);
  out.blocks = std::move(blocks);
  return out;
}

uint16_t To565(const uint8_t* rgb) {
  return uint16_t((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
}

FlxChunkBytes PaletteChunk(const AvxPalette& palette, uint8_t kind, size_t extra) {
  std::vector<uint8_t> payload;
  if (kind == 0) {
    payload.assign(palette.begin(), palette.end());
  } else {
    for (size_t i = 0; i < 256; ++i) Put16(payload, To565(&palette[3 * i]));
  }
  payload.insert(payload.end(), extra, 0);
  return FlxRawChunk(4, payload);
}

}  // namespace

std::vector<uint8_t> AvxCodedSound(const AvxFilm& film) { return EncodeSound(film).codes; }

std::vector<uint8_t> WriteAvxFilm(const AvxFilm& film) {
  if (film.parts.empty()) Fail("no part");
  if (film.parts.size() > 255) Fail("more than 255 parts");
  const CodedSound sound = EncodeSound(film);

  std::vector<uint8_t> out;
  out.push_back(film.partCount.value_or(uint8_t(film.parts.size())));
  out.push_back(0);
  out.push_back(0);
  out.push_back(film.mark);

  SoundCodecHeader h;
  h.codec = kCodecImaStereo;
  h.codedLength = film.codedLength.value_or(uint32_t(sound.codes.size()));
  h.decodedLength = 4 * h.codedLength;
  h.loopStart = film.loopStart;
  h.predictor = film.predictor;
  h.stepIndex = film.stepIndex;
  h.rightPredictor = film.rightPredictor;
  Put32(out, h.codec);
  Put32(out, h.codedLength);
  Put32(out, h.decodedLength);
  Put32(out, h.loopStart);
  Put16(out, uint16_t(h.predictor));
  out.push_back(h.stepIndex);
  out.push_back(0);
  Put16(out, uint16_t(h.rightPredictor));
  Put16(out, 0);
  out.insert(out.end(), sound.codes.begin(), sound.codes.begin() + kAvxPreRollCodedBytes);

  // The picture the player holds after the last frame, for the next delta to start from.
  std::vector<uint8_t> shown;
  size_t block = 0;
  for (size_t p = 0; p < film.parts.size(); ++p) {
    const AvxPart& part = film.parts[p];
    if (part.frames.empty()) Fail("part " + std::to_string(p) + " has no frame");
    if (part.frames.size() > 65535) Fail("more than 65,535 frames in a part");
    std::vector<uint8_t> data;
    for (size_t f = 0; f < part.frames.size(); ++f, ++block) {
      const AvxFrame& frame = part.frames[f];
      std::vector<uint8_t> record;
      if (f == 0) {
        std::vector<uint8_t> header(kAvxPartHeaderBytes, 0);
        SetLe16At(header, 4, part.frameCount.value_or(uint16_t(part.frames.size())));
        SetLe16At(header, 6, part.width);
        SetLe16At(header, 10, part.fps);
        header[14] = part.paletteKind;
        record.insert(record.end(), header.begin(), header.end());
      }
      if (frame.otherChunkType) {
        const uint8_t t = *frame.otherChunkType;
        if (t <= 2 || t == 4) Fail("a skipped chunk must be of type 3 or 5..255");
        const auto c = FlxRawChunk(t, frame.otherChunkPayload);
        record.insert(record.end(), c.bytes.begin(), c.bytes.end());
      } else if (frame.palette) {
        const auto c = PaletteChunk(*frame.palette, part.paletteKind, frame.paletteExtraBytes);
        record.insert(record.end(), c.bytes.begin(), c.bytes.end());
      }

      FlxChunkBytes video;
      if (frame.video == AvxVideo::Repeat) {
        video = FlxEmptyChunk();
      } else {
        if (part.width == 0) Fail("a coded frame in a part of width 0");
        if (frame.indices.empty() || frame.indices.size() % part.width != 0)
          Fail("frame index bytes are not whole rows of the part's width");
        std::vector<uint8_t> previous = shown;
        if (frame.full || previous.size() != frame.indices.size()) {
          previous = frame.indices;
          for (uint8_t& b : previous) b = uint8_t(~b);
        }
        const std::vector<uint8_t> delta = WriteDeltaFrame(previous, frame.indices);
        video = frame.video == AvxVideo::Rle ? FlxRleChunk(WriteRleFrame(delta)) : FlxDeltaChunk(delta);
        shown = frame.indices;
      }
      record.insert(record.end(), video.bytes.begin(), video.bytes.end());

      const auto [at, count] = sound.blocks[block];
      Put32(record, frame.audioLength.value_or(uint32_t(4 + count + frame.audioExtraBytes)));
      record.insert(record.end(), sound.codes.begin() + long(at), sound.codes.begin() + long(at + count));
      record.insert(record.end(), frame.audioExtraBytes, 0);

      Put32(data, frame.recordLength.value_or(uint32_t(4 + record.size())));
      data.insert(data.end(), record.begin(), record.end());
    }
    Put32(out, part.length.value_or(uint32_t(4 + data.size())));
    out.insert(out.end(), data.begin(), data.end());
  }
  if (film.truncateTo && *film.truncateTo < out.size()) out.resize(*film.truncateTo);
  return out;
}

std::vector<uint8_t> WriteDlgFile(const std::vector<DlgRecord>& records, std::optional<size_t> truncateTo) {
  std::vector<uint8_t> out;
  for (const DlgRecord& r : records) {
    if (r.pixels.size() != size_t(r.w) * r.h) throw std::invalid_argument("DLG record: pixels are not w x h");
    Put16(out, r.first);
    Put16(out, r.last);
    Put16(out, r.x);
    Put16(out, r.y);
    Put16(out, r.unused);
    Put16(out, r.widthField.value_or(r.w));
    Put16(out, r.heightField.value_or(r.h));
    for (uint16_t px : r.pixels) Put16(out, px);
  }
  if (truncateTo && *truncateTo < out.size()) out.resize(*truncateTo);
  return out;
}

}  // namespace datakit
