// The film writer and its subtitle file writer: one film checked byte for byte against bytes
// written out by hand, the framing of larger films walked by a small reader of our own, the
// pictures and sound they carry decoded by the game's own appliers and sound decoder, and
// every damage option changing exactly what it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "datakit/avx_writer.h"
#include "graphics/pictures.h"

using namespace datakit;

namespace {

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | uint32_t(Le16(b, at + 2)) << 16; }

// What a reader finds walking a film by its length fields.
struct Record {
  size_t at = 0;        // the record length field
  uint32_t length = 0;
  bool hasHeader = false;
  uint16_t frames = 0, width = 0, fps = 0;
  uint8_t kind = 0;
  std::vector<uint8_t> chunkTypes;   // non-video then video
  size_t videoAt = 0;
  uint32_t videoLength = 0;
  size_t audioAt = 0;
  uint32_t audioLength = 0;
};
struct Walked {
  std::vector<uint32_t> partLengths;
  std::vector<std::vector<Record>> parts;
};

// Walks a consistent film, checking on the way that every length lands exactly on the next
// structure: the chunks on the audio block, the block on the record's end, the records on the
// part's end, the parts on the file's end.
Walked Walk(const std::vector<uint8_t>& f) {
  Walked w;
  EXPECT_EQ(f.at(3), kAvxFileMark);
  size_t at = kAvxPartsOffset;
  for (size_t p = 0; p < f.at(0); ++p) {
    const uint32_t partLength = Le32(f, at);
    w.partLengths.push_back(partLength);
    const size_t partEnd = at + partLength;
    size_t r = at + 4;
    std::vector<Record> records;
    while (r < partEnd) {
      Record rec;
      rec.at = r;
      rec.length = Le32(f, r);
      size_t c = r + 4;
      if (records.empty()) {
        rec.hasHeader = true;
        rec.frames = Le16(f, c + 4);
        rec.width = Le16(f, c + 6);
        rec.fps = Le16(f, c + 10);
        rec.kind = f.at(c + 14);
        c += kAvxPartHeaderBytes;
      }
      for (;;) {
        const uint8_t type = f.at(c);
        const uint32_t length = Le32(f, c + 2);
        rec.chunkTypes.push_back(type);
        if (type <= 2) {
          rec.videoAt = c;
          rec.videoLength = length;
          c += length;
          break;
        }
        c += length;
      }
      rec.audioAt = c;
      rec.audioLength = Le32(f, c);
      EXPECT_EQ(c + rec.audioLength, r + rec.length) << "the audio block ends the record at " << r;
      EXPECT_EQ((rec.audioLength - 4) % 8, 0u) << "coded sound in whole groups of 8 bytes at " << c;
      r += rec.length;
      records.push_back(rec);
    }
    EXPECT_EQ(r, partEnd) << "the records fill part " << p;
    w.parts.push_back(records);
    at = partEnd;
  }
  EXPECT_EQ(at, f.size()) << "the parts end the file";
  return w;
}

std::vector<uint8_t> Frame(uint16_t w, uint16_t h, uint8_t seed) {
  std::vector<uint8_t> v(size_t(w) * h);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 7 + seed) % 5 == 0 ? seed : i % 3);
  return v;
}

// Stereo frames [start, start + frames) of one continuous tone, so that pieces given to
// consecutive frames join without a jump.
std::vector<int16_t> Sine(size_t frames, size_t start) {
  std::vector<int16_t> s(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    s[2 * i] = int16_t(8000 * std::sin(double(start + i) / 40));
    s[2 * i + 1] = int16_t(-6000 * std::sin(double(start + i) / 25));
  }
  return s;
}

AvxPalette Grey() {
  AvxPalette p{};
  for (size_t i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = uint8_t(i);
  return p;
}

// Two parts of different widths and palette kinds, with every video chunk type, a skipped
// chunk and frames of sound of different lengths.
AvxFilm Varied() {
  AvxFilm film;
  film.preRoll = Sine(kAvxPreRollCodedBytes, 0);
  film.predictor = 100;
  film.rightPredictor = -50;
  film.stepIndex = 10;
  AvxPart a;
  a.width = 40;
  a.fps = 15;
  a.paletteKind = 0;
  AvxFrame f0;
  f0.indices = Frame(40, 30, 1);
  f0.palette = Grey();
  f0.sound = Sine(2944, kAvxPreRollCodedBytes);
  AvxFrame f1;
  f1.video = AvxVideo::Rle;
  f1.indices = Frame(40, 30, 2);
  f1.sound = Sine(100, kAvxPreRollCodedBytes + 2944);  // padded with silence to 104 frames
  AvxFrame f2;
  f2.video = AvxVideo::Repeat;
  f2.otherChunkType = 3;
  f2.otherChunkPayload = {1, 2, 3};
  f2.sound = Sine(8, kAvxPreRollCodedBytes + 3048);
  AvxFrame f3;
  f3.indices = f1.indices;  // unchanged: a delta with no runs
  a.frames = {f0, f1, f2, f3};
  AvxPart b;
  b.width = 600;  // long rows: skips of more than 255 between changes
  b.fps = 25;
  b.paletteKind = 1;
  AvxFrame g0;
  g0.indices = Frame(600, 3, 4);
  g0.palette = Grey();
  g0.sound = Sine(64, kAvxPreRollCodedBytes + 3056);
  AvxFrame g1;
  g1.video = AvxVideo::Rle;
  g1.indices = g0.indices;
  g1.indices[5] = 200;
  g1.indices[1500] = 0xFF;
  g1.indices[1501] = 0xFF;
  b.frames = {g0, g1};
  film.parts = {a, b};
  return film;
}

}  // namespace

// One part, one frame of 4 x 2 pixels with a palette of RGB565 words, a delta coding every
// pixel and one group of silent sound, after a silent pre-roll.
TEST(AvxWriter, OnePartOneFrameMatchesHandWrittenBytes) {
  AvxFilm film;
  AvxPart part;
  part.width = 4;
  part.fps = 15;
  part.paletteKind = 1;
  AvxFrame frame;
  frame.indices = {1, 2, 1, 2, 2, 1, 2, 1};
  AvxPalette palette{};
  palette[3] = 255;     // entry 1 red
  palette[7] = 255;     // entry 2 green
  frame.palette = palette;
  frame.sound.assign(16, 0);
  part.frames = {frame};
  film.parts = {part};

  std::vector<uint8_t> want = {
      0x01, 0x00, 0x00, 0x10,  // one part, two unused bytes, the mark
      // pre-roll codec header
      0x33, 0x00, 0x00, 0x00,  // codec 51: IMA stereo
      0xB0, 0xAE, 0x01, 0x00,  // coded length 110,256: the pre-roll's and the frame's codes
      0xC0, 0xBA, 0x06, 0x00,  // decoded length 441,024
      0x00, 0x00, 0x00, 0x00,  // loop start
      0x00, 0x00,              // left predictor
      0x00, 0x00,              // step index, unused
      0x00, 0x00,              // right predictor
      0x00, 0x00,              // unused
  };
  want.insert(want.end(), kAvxPreRollCodedBytes, 0x00);  // silence codes to 0 from predictor 0
  const std::vector<uint8_t> part0 = {
      0x42, 0x02, 0x00, 0x00,  // part length 578, its own 4 bytes counted
      0x3E, 0x02, 0x00, 0x00,  // record length 574, its own 4 bytes counted
      // part header
      0x00, 0x00, 0x00, 0x00,  // unused
      0x01, 0x00,              // one frame
      0x04, 0x00,              // width 4
      0x00, 0x00,              // unused
      0x0F, 0x00,              // 15 fps
      0x00, 0x00,              // unused
      0x01,                    // palette kind 1: RGB565 words
      0x00, 0x00, 0x00, 0x00, 0x00,
      // palette chunk
      0x04, 0x00, 0x06, 0x02, 0x00, 0x00,  // type 4, unused, length 518
      0x00, 0x00,              // entry 0 black
      0x00, 0xF8,              // entry 1 red
      0xE0, 0x07,              // entry 2 green
  };
  want.insert(want.end(), part0.begin(), part0.end());
  want.insert(want.end(), 253 * 2, 0x00);  // entries 3..255 black
  const std::vector<uint8_t> tail = {
      // delta chunk: the frame's size field is the chunk length
      0x01, 0x00, 0x14, 0x00, 0x00, 0x00,  // type 1, unused, length 20
      0x00, 0x00, 0x00, 0x00,  // start at pixel 0
      0x00, 0x08,              // skip 0, 8 pixels
      0x01, 0x02, 0x01, 0x02, 0x02, 0x01, 0x02, 0x01,
      // audio block; its first two bytes are the delta's closing pair (skip 12, count 0)
      0x0C, 0x00, 0x00, 0x00,  // length 12, its own 4 bytes counted
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  want.insert(want.end(), tail.begin(), tail.end());

  const std::vector<uint8_t> got = WriteAvxFilm(film);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;
}

TEST(AvxWriter, LengthsFrameTheWholeFilm) {
  const AvxFilm film = Varied();
  const std::vector<uint8_t> f = WriteAvxFilm(film);
  const Walked w = Walk(f);
  ASSERT_EQ(w.parts.size(), 2u);
  ASSERT_EQ(w.parts[0].size(), 4u);
  ASSERT_EQ(w.parts[1].size(), 2u);
  EXPECT_EQ(f.at(0), 2);
  const Record& a = w.parts[0][0];
  EXPECT_TRUE(a.hasHeader);
  EXPECT_EQ(a.frames, 4);
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.fps, 15);
  EXPECT_EQ(a.kind, 0);
  EXPECT_EQ(w.parts[1][0].frames, 2);
  EXPECT_EQ(w.parts[1][0].width, 600);
  EXPECT_EQ(w.parts[1][0].fps, 25);
  EXPECT_EQ(w.parts[1][0].kind, 1);
  EXPECT_FALSE(w.parts[0][1].hasHeader);

  const std::vector<std::vector<uint8_t>> types = {{4, 1}, {2}, {3, 0}, {1}, {4, 1}, {2}};
  std::vector<uint32_t> audio;
  size_t k = 0;
  for (const auto& part : w.parts)
    for (const Record& r : part) {
      EXPECT_EQ(r.chunkTypes, types[k]) << "record " << k;
      audio.push_back(r.audioLength);
      ++k;
    }
  // 8 stereo frames of sound to 8 coded bytes, sound padded to whole groups.
  EXPECT_EQ(audio, (std::vector<uint32_t>{4 + 2944, 4 + 104, 4 + 8, 4 + 0, 4 + 64, 4 + 0}));
  EXPECT_EQ(Le32(f, w.parts[0][0].videoAt - 774 + 2), 774u) << "RGB triples: 6 + 768 bytes";
  EXPECT_EQ(Le32(f, w.parts[1][0].videoAt - 518 + 2), 518u) << "RGB565 words: 6 + 512 bytes";
  const AvxPalette grey = Grey();
  const size_t triples = w.parts[0][0].videoAt - 768;
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + long(triples), f.begin() + long(triples + 768)),
            std::vector<uint8_t>(grey.begin(), grey.end()));
  const size_t words = w.parts[1][0].videoAt - 512;
  EXPECT_EQ(Le16(f, words + 2 * 0x80), 0x8410) << "grey 128 as RGB565";
  EXPECT_EQ(Le16(f, words + 2 * 0xFF), 0xFFFF);
  EXPECT_EQ(w.parts[0][2].videoLength, 6u) << "a repeat is its header alone";
  EXPECT_EQ(Le32(f, w.parts[0][2].videoAt - 9 + 2), 9u) << "the skipped chunk counts its payload";
}

// The runs decode back to each frame, in both coded forms, across the part change (where the
// width changes, so the frame is coded whole) and over skips longer than 255 pixels.
TEST(AvxWriter, VideoChunksDecodeToTheFrames) {
  const AvxFilm film = Varied();
  const std::vector<uint8_t> f = WriteAvxFilm(film);
  const Walked w = Walk(f);
  // The appliers write into a picture as large as the largest frame.
  std::vector<std::vector<uint8_t>> got;
  {
    std::vector<uint8_t> picture(1800, 0xEE);
    for (const auto& part : w.parts)
      for (const Record& r : part) {
        const uint8_t type = f.at(r.videoAt);
        if (type == 1) {
          // The frame's size field is the chunk length, reaching 2 bytes past the chunk.
          EXPECT_TRUE(ApplyDelta8(f.data() + r.videoAt + 2, f.size() - r.videoAt - 2, picture.data(), picture.size()));
        } else if (type == 2) {
          std::vector<uint8_t> delta(Le32(f, r.videoAt + kAvxChunkHeaderBytes));
          EXPECT_TRUE(UnpackFrameRle(f.data() + r.videoAt + kAvxChunkHeaderBytes, r.videoLength - kAvxChunkHeaderBytes,
                                     delta.data(), delta.size()));
          EXPECT_TRUE(ApplyDelta8(delta.data(), delta.size(), picture.data(), picture.size()));
        }
        got.push_back(picture);
      }
  }
  const auto& a = film.parts[0].frames;
  const auto& b = film.parts[1].frames;
  const std::vector<std::vector<uint8_t>> want = {a[0].indices, a[1].indices, a[1].indices, a[3].indices,
                                                  b[0].indices, b[1].indices};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(std::vector<uint8_t>(got[i].begin(), got[i].begin() + long(want[i].size())), want[i]) << "frame " << i;
  EXPECT_EQ(w.parts[0][3].videoLength, 2u + 8u) << "an unchanged frame has no runs";
  const uint8_t* second = f.data() + w.parts[1][1].videoAt + kAvxChunkHeaderBytes;
  EXPECT_EQ(second[4] | second[5] << 8, 5) << "a delta starts at the first changed pixel";

  // Through the game's window applier, as a film is drawn: rows of the part's width.
  uint16_t palette[kFramePaletteColours];
  for (size_t i = 0; i < kFramePaletteColours; ++i) palette[i] = uint16_t(0x1000 + i);
  std::vector<uint16_t> screen(1024 * 30, 0);
  const Record& first = w.parts[0][0];
  EXPECT_TRUE(ApplyDeltaWindow(40, f.data() + first.videoAt + 2, f.size() - first.videoAt - 2, 0, 0, 1024,
                               screen.data(), screen.size(), palette));
  for (size_t y = 0; y < 30; ++y)
    for (size_t x = 0; x < 40; ++x)
      ASSERT_EQ(screen[y * 1024 + x], 0x1000 + a[0].indices[y * 40 + x]) << x << "," << y;
}

// The blocks continue one coded stream: the pre-roll and the blocks read in file order are one
// encoding of all the sound, and the game's decoder run over them from the pre-roll header
// follows the sound given.
TEST(AvxWriter, SoundIsOneStreamFromThePreRollHeader) {
  const AvxFilm film = Varied();
  const std::vector<uint8_t> f = WriteAvxFilm(film);
  const Walked w = Walk(f);
  std::vector<uint8_t> coded(f.begin() + 28, f.begin() + long(kAvxPartsOffset));
  for (const auto& part : w.parts)
    for (const Record& r : part) coded.insert(coded.end(), f.begin() + long(r.audioAt + 4), f.begin() + long(r.audioAt + r.audioLength));
  EXPECT_EQ(coded, AvxCodedSound(film));

  SoundCodecHeader h;
  ASSERT_TRUE(ReadSoundCodecHeader(f.data() + 4, 24, h));
  EXPECT_EQ(h.codec, kCodecImaStereo);
  EXPECT_EQ(h.codedLength, coded.size()) << "the whole film's sound, so the decoder never wraps";
  EXPECT_EQ(h.decodedLength, 4 * coded.size());
  EXPECT_EQ(h.predictor, 100);
  EXPECT_EQ(h.rightPredictor, -50);
  EXPECT_EQ(h.stepIndex, 10);
  ASSERT_TRUE(ValidImaHeader(h, true));

  std::vector<uint8_t> pcm(4 * coded.size());
  ImaStreamState s;
  s.header = h;
  s.sourceBegin = s.source = coded.data();
  s.sourceEnd = coded.data() + coded.size();
  s.destination = pcm.data();
  s.destinationEnd = pcm.data() + pcm.size();
  s.bytesToProduce = uint32_t(pcm.size());
  ImaDecodeStereo(s, 0);
  ASSERT_EQ(s.bytesToProduce, 0u);

  // The tone runs on from the pre-roll through every block; only the silence padding one
  // block breaks it, and the decoder needs a few frames to catch up after it.
  std::vector<int16_t> want = film.preRoll;
  std::vector<bool> settled(want.size(), true);
  for (const auto& part : film.parts)
    for (const AvxFrame& fr : part.frames) {
      want.insert(want.end(), fr.sound.begin(), fr.sound.end());
      settled.resize(want.size(), true);
      const size_t padded = (want.size() + 15) / 16 * 16;
      if (padded != want.size()) settled.resize(padded + 80, false);
      want.resize(padded, 0);
    }
  ASSERT_EQ(want.size() * 2, pcm.size());
  int worst = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!settled[i]) continue;
    const int16_t v = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
    worst = std::max(worst, std::abs(v - want[i]));
  }
  // A block coded from a fresh state would start far off the tone.
  EXPECT_LT(worst, 300) << "the decode follows the sound given across every block";
}

// Each option changes its own field, or cuts, and leaves every other byte as it was.
TEST(AvxWriter, DamageChangesOnlyWhatItNames) {
  const AvxFilm base = Varied();
  const std::vector<uint8_t> good = WriteAvxFilm(base);
  const Walked w = Walk(good);
  const size_t part1 = w.parts[0].back().at + w.parts[0].back().length;
  const Record& rec1 = w.parts[0][1];
  const Record& rec0b = w.parts[1][0];
  struct Case {
    const char* name;
    std::function<void(AvxFilm&)> bend;
    std::vector<std::pair<size_t, uint8_t>> changed;  // offset, new byte; every other stays
  };
  const size_t header0 = w.parts[0][0].at + 4;
  const std::vector<Case> cases = {
      {"mark", [](AvxFilm& f) { f.mark = 0x11; }, {{3, 0x11}}},
      {"part count", [](AvxFilm& f) { f.partCount = 9; }, {{0, 9}}},
      {"fps 0", [](AvxFilm& f) { f.parts[0].fps = 0; }, {{header0 + 10, 0}}},
      {"frame count", [](AvxFilm& f) { f.parts[0].frameCount = 0x0102; }, {{header0 + 4, 2}, {header0 + 5, 1}}},
      {"part length", [](AvxFilm& f) { f.parts[1].length = 0x00ABCDEF; },
       {{part1, 0xEF}, {part1 + 1, 0xCD}, {part1 + 2, 0xAB}, {part1 + 3, 0}}},
      {"record length", [](AvxFilm& f) { f.parts[0].frames[1].recordLength = 7; },
       {{rec1.at, 7}, {rec1.at + 1, 0}}},
      {"audio length", [](AvxFilm& f) { f.parts[0].frames[1].audioLength = 0x01000000; },
       {{rec1.audioAt, 0}, {rec1.audioAt + 3, 1}}},
      // The decoded length follows: 4 x 110,248 = 440,992.
      {"coded length", [](AvxFilm& f) { f.codedLength = 110248; },
       {{8, 0xA8}, {9, 0xAE}, {10, 0x01}, {11, 0}, {12, 0xA0}, {13, 0xBA}, {14, 0x06}, {15, 0}}},
      {"loop start", [](AvxFilm& f) { f.loopStart = 8; }, {{16, 8}}},
  };
  for (const Case& c : cases) {
    AvxFilm film = base;
    c.bend(film);
    std::vector<uint8_t> want = good;
    for (auto [at, v] : c.changed) want.at(at) = v;
    const std::vector<uint8_t> got = WriteAvxFilm(film);
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << c.name << ": byte " << i;
  }

  // A cut at byte k keeps the first k bytes.
  for (size_t k : {size_t(0), size_t(3), size_t(28), kAvxPartsOffset + 2, good.size() - 1}) {
    AvxFilm film = base;
    film.truncateTo = k;
    EXPECT_EQ(WriteAvxFilm(film), std::vector<uint8_t>(good.begin(), good.begin() + long(k))) << "cut at " << k;
  }

  // A palette chunk too long: the colours, then the extra bytes, the chunk length counting
  // them, and the record and part around it grown to match.
  {
    AvxFilm film = base;
    film.parts[1].frames[0].paletteExtraBytes = 2;
    const std::vector<uint8_t> got = WriteAvxFilm(film);
    const Walked g = Walk(got);
    const size_t chunk = g.parts[1][0].videoAt - 520;
    EXPECT_EQ(got.at(chunk), 4);
    EXPECT_EQ(Le32(got, chunk + 2), 520u) << "514 bytes of colours, more than the palette holds";
    EXPECT_EQ(g.parts[1][0].length, rec0b.length + 2);
    EXPECT_EQ(g.partLengths[1], w.partLengths[1] + 2);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + long(chunk + 6), got.begin() + long(chunk + 518)),
              std::vector<uint8_t>(good.begin() + long(chunk + 6), good.begin() + long(chunk + 518)));
  }
  // Audio codes not in whole groups of 8.
  {
    AvxFilm film = base;
    film.parts[0].frames[1].audioExtraBytes = 3;
    const std::vector<uint8_t> got = WriteAvxFilm(film);
    EXPECT_EQ(Le32(got, rec1.audioAt), rec1.audioLength + 3);
    EXPECT_EQ(Le32(got, rec1.at), rec1.length + 3);
    EXPECT_EQ(got.size(), good.size() + 3);
  }
}

TEST(AvxWriter, RefusesWhatNoFilmCanHold) {
  struct Case {
    const char* name;
    std::function<void(AvxFilm&)> bend;
  };
  const std::vector<Case> cases = {
      {"no part", [](AvxFilm& f) { f.parts.clear(); }},
      {"256 parts", [](AvxFilm& f) { f.parts.assign(256, f.parts[0]); }},
      {"part without frames", [](AvxFilm& f) { f.parts[0].frames.clear(); }},
      {"width 0", [](AvxFilm& f) { f.parts[0].width = 0; }},
      {"not whole rows", [](AvxFilm& f) { f.parts[0].frames[0].indices.pop_back(); }},
      {"step index", [](AvxFilm& f) { f.stepIndex = 89; }},
      {"palette type as skipped chunk", [](AvxFilm& f) { f.parts[0].frames[0].otherChunkType = 4; }},
  };
  for (const Case& c : cases) {
    AvxFilm film = Varied();
    c.bend(film);
    EXPECT_THROW(WriteAvxFilm(film), std::invalid_argument) << c.name;
  }
}

TEST(DlgWriter, RecordsMatchHandWrittenBytes) {
  std::vector<DlgRecord> records(2);
  records[0] = {1, 3, 10, 20, 0, 2, 1, {0xF800, 0x0000}, {}, {}};
  records[1] = {3, 5, 0x0102, 7, 0, 1, 2, {0x07E0, 0x001F}, {}, {}};
  const std::vector<uint8_t> want = {
      0x01, 0x00, 0x03, 0x00,  // first frame 1, last frame 3
      0x0A, 0x00, 0x14, 0x00,  // at (10, 20)
      0x00, 0x00,              // unused
      0x02, 0x00, 0x01, 0x00,  // 2 x 1
      0x00, 0xF8, 0x00, 0x00,  // red, transparent
      0x03, 0x00, 0x05, 0x00,  // frames 3 to 5
      0x02, 0x01, 0x07, 0x00,  // at (258, 7)
      0x00, 0x00,
      0x01, 0x00, 0x02, 0x00,  // 1 x 2
      0xE0, 0x07, 0x1F, 0x00,  // green, blue
  };
  EXPECT_EQ(WriteDlgFile(records), want);
  EXPECT_EQ(WriteDlgFile(records, 5), std::vector<uint8_t>(want.begin(), want.begin() + 5));

  records[1].widthField = 300;
  records[1].heightField = 0;
  std::vector<uint8_t> bent = want;
  bent[28] = 0x2C, bent[29] = 0x01, bent[30] = 0, bent[31] = 0;
  EXPECT_EQ(WriteDlgFile(records), bent) << "sizes that lie, pixels as they were";

  records[0].pixels.pop_back();
  EXPECT_THROW(WriteDlgFile(records), std::invalid_argument);
}
