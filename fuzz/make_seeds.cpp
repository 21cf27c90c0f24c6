// Writes the starting inputs of the reader targets into fuzz/seeds/<target>/, made by the
// data tools: small pictures, frames, streams, sounds, films, a variable list, a settings
// file, credits and the fixture scene's texts, each in the form its target reads. Run by hand
// (fuzz/run does not need it: the seeds are committed). The sample game's front-end
// animation, credits and variable list are added beside them, as its builder makes them.
//
//   vq_fuzz_seeds fuzz/seeds
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "datakit/avx_writer.h"
#include "datakit/map_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "datakit/sound_writer.h"
#include "datakit/text_writer.h"
#include "datakit/variables_writer.h"
#include "sample/build.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
fs::path root;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
void Put(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name, Bytes(text.begin(), text.end()));
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

datakit::Palette128 Palette128() {
  datakit::Palette128 p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint16_t(0x0841 * i + 1);
  return p;
}
datakit::Palette256 Palette256() {
  datakit::Palette256 p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint16_t(0x0123 * i + 1);
  return p;
}
// Even index bytes with stretches long enough to pack.
Bytes Indices(size_t n, uint32_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(((i / 5 + seed) * 6) % 250);
  return v;
}
std::vector<int16_t> Tone(size_t n, uint32_t seed) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(int32_t((i * 977 + seed * 131) % 16000) - 8000);
  return v;
}

void Pictures() {
  std::vector<uint16_t> px(8 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(i * 0x0841);
  Put("picture", "picture16.bin", Join({{0}, datakit::WritePicture16(8, 4, px)}));
  Put("picture", "picture8.bin", Join({{1}, datakit::WritePicture8(6, 5, Palette128(), Indices(30, 1))}));
  Put("picture", "packed.bin", Join({{2}, datakit::WritePackedPicture8(12, 6, Palette128(), Indices(72, 2))}));
}

void Frames() {
  const Bytes previous = Indices(64, 0), next = Indices(64, 3);
  const Bytes delta = datakit::WriteDeltaFrame(previous, next);
  const Bytes rle = datakit::WriteRleFrame(datakit::WriteDeltaFrame(Bytes(64, 0), Indices(64, 4)));
  const Bytes geometry = {16, 2, 1, 3, 0x00, 0x01, 0, 0};
  Put("frame", "delta.bin", Join({{0}, geometry, delta}));
  Put("frame", "rle.bin", Join({{1}, geometry, rle}));
  datakit::FlxHeader h;
  h.width = 8;
  h.height = 8;
  h.mode = 2;
  const Bytes stream = datakit::WriteFlxStream(
      h, {datakit::FlxPaletteChunk(Palette256()), datakit::FlxRectChunk(1, 2, 8, 8), datakit::FlxRleChunk(rle),
          datakit::FlxDeltaChunk(delta), datakit::FlxEmptyChunk(), datakit::FlxRawChunk(9, {1, 2, 3})});
  Put("frame", "stream.bin", Join({{2}, geometry, stream}));
  Put("menu_anim", "stream.flx", stream);
}

void Sounds() {
  Put("sound", "sample.bin", Join({{0}, datakit::PackedSampleFile(Tone(400, 1))}));
  Put("sound", "sample_loop.bin", Join({{0}, datakit::PackedSampleFile(Tone(512, 2), 128, 512)}));
  // Codec 53, hand-made: two GSM blocks of any bits decode to 1,280 bytes.
  SoundCodecHeader g;
  g.codec = kCodecGsm16;
  g.codedLength = 2 * kGsmBlockSize;
  g.decodedLength = 2 * 2 * kGsmBlockSamples;
  Bytes gsm(kSoundCodecHeaderSize);
  WriteSoundCodecHeader(g, gsm.data());
  Bytes record(kSoundRecordHeaderSize, 0);
  record[0] = uint8_t(g.decodedLength & 0xFF);
  record[1] = uint8_t(g.decodedLength >> 8);
  gsm.insert(gsm.end(), record.begin(), record.end());
  for (size_t i = 0; i < 2 * kGsmBlockSize; ++i) gsm.push_back(uint8_t(i * 37 + 11));
  Put("sound", "gsm.bin", Join({{0}, gsm}));
  // A stream: the header of a mono and a stereo music file of 5 s (a stream starts with a
  // 4 s decode), the length to repeat the codes to, and a few words of codes.
  for (bool stereo : {false, true}) {
    const size_t frames = 5 * 44100;
    Bytes music = stereo ? datakit::MusicFile(Tone(2 * frames, 3), frames / 2)
                         : datakit::MusicFile(Tone(2 * frames, 4), frames / 2, {.codec = kCodecImaMono});
    const uint32_t wanted = uint32_t(music.size() - kSoundCodecHeaderSize);
    Bytes head(music.begin(), music.begin() + kSoundCodecHeaderSize);
    Bytes body(music.begin() + kSoundCodecHeaderSize, music.begin() + kSoundCodecHeaderSize + 256);
    Put("sound", stereo ? "stream_stereo.bin" : "stream_mono.bin",
        Join({{1}, head, {uint8_t(wanted), uint8_t(wanted >> 8), uint8_t(wanted >> 16), uint8_t(wanted >> 24)}, body}));
  }
  Put("sound", "record.bin", Join({{2}, datakit::S16File(Tone(300, 5))}));
  Put("sound", "record_loop.bin", Join({{2}, datakit::S16File(Tone(300, 6), 100, 400)}));
}

void Scene() {
  const datakit::FixtureSceneSource s = datakit::FixtureSceneSources();
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"ccg", datakit::WriteCcg(s.ccg)}, {"dcn", datakit::WriteDcn(s.dcn)}, {"fcc", datakit::WriteFcc(s.fcc)},
      {"pcs", datakit::WritePcs(s.pcs)}, {"ace", datakit::WriteAce(s.ace)}, {"aci", datakit::WriteAci(s.aci)},
      {"ssd", datakit::WriteSsd(s.ssd)}, {"ics", datakit::WriteIcs(s.ics)}, {"fcm", datakit::WriteFcm(s.fcm)},
      {"mcc", s.mcc}};
  // A record replacing entry i (the fixture's order) with its own text, so a mutation
  // starts from the text as it is.
  const datakit::FixtureSceneArchives a = datakit::FixtureScene();
  for (const auto& [ext, text] : texts) {
    size_t index = 0;
    for (size_t i = 0; i < a.scene.entries.size(); ++i)
      if (a.scene.entries[i].name == "SC001." + std::string(1, char(ext[0] - 32)) + char(ext[1] - 32) + char(ext[2] - 32))
        index = i;
    Bytes rec = {uint8_t(index), uint8_t(text.size() & 0xFF), uint8_t(text.size() >> 8)};
    rec.insert(rec.end(), text.begin(), text.end());
    Put("scene", ext + ".rec", rec);
  }
  Put("scene", "fixture.rec", Bytes{});
  // The files of the other archives, numbered after the scene archive's entries.
  const size_t second = a.scene.entries.size(), resource = second + a.second.entries.size();
  const size_t global = resource + a.resource.entries.size();
  auto record = [](size_t index, const std::string& text) {
    Bytes rec = {uint8_t(index), uint8_t(text.size() & 0xFF), uint8_t(text.size() >> 8)};
    rec.insert(rec.end(), text.begin(), text.end());
    return rec;
  };
  for (size_t i = 0; i < a.resource.entries.size(); ++i)
    if (a.resource.entries[i].name == "ELEM.LST")
      Put("scene", "elem_lst.rec", record(resource + i, datakit::WriteElementList(s.elementList)));
  for (size_t i = 0; i < a.global.entries.size(); ++i) {
    if (a.global.entries[i].name == "GLOBAL.ICS") Put("scene", "global_ics.rec", record(global + i, datakit::WriteIcs(s.globalIcs)));
    if (a.global.entries[i].name == "GLOBAL.FCM") Put("scene", "global_fcm.rec", record(global + i, datakit::WriteFcm(s.globalFcm)));
  }
  // A packed element picture and a sample given again, as the pictures are fuzzed too.
  for (size_t i = 0; i < a.scene.entries.size(); ++i) {
    const datakit::PakLayoutEntry& e = a.scene.entries[i];
    if ((e.name == "STOL.PBM" || e.name == "KROK1.PSD" || e.name == "FLX01.FLX") && e.data.size() < 60000) {
      Bytes rec = {uint8_t(i), uint8_t(e.data.size() & 0xFF), uint8_t(e.data.size() >> 8)};
      rec.insert(rec.end(), e.data.begin(), e.data.end());
      Put("scene", e.name + ".rec", rec);
    }
  }
}

void Texts() {
  Put("variables", "small.all", datakit::WriteVariableList({{"GUN", 1}, {"LAST", 0}, {"RAND", 7}, {"SHIFTX", -3}}));
  Put("settings", "settings.reg",
      std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n"
                  "\"Directory\"=\"/games/vq\"\r\n\"InWindow\"=dword:00000001\r\n\"EasyVer\"=dword:00000000\r\n"
                  "\"Config\"=hex:01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,\\\r\n"
                  "  01,00,43,3a,5c,00\r\n; a comment\r\n\"Other\"=hex(2):41,00\r\n"));
  const std::string credits = "= TITLE\r\n  a line\r\n !pause\r\n=1HEADING\r\n  *\r\n";
  Put("about", "credits.cod", datakit::ScrambleText(credits));
}

void Films() {
  auto part = [](uint16_t w, uint16_t rows, size_t frames, uint8_t kind, datakit::AvxVideo video) {
    datakit::AvxPart p;
    p.width = w;
    p.fps = 15;
    p.paletteKind = kind;
    for (size_t i = 0; i < frames; ++i) {
      datakit::AvxFrame f;
      f.video = i == 0 ? datakit::AvxVideo::Delta : video;
      if (f.video != datakit::AvxVideo::Repeat) f.indices = Indices(size_t(w) * rows, uint32_t(i));
      if (i == 0) {
        datakit::AvxPalette pal{};
        for (size_t k = 0; k < pal.size(); ++k) pal[k] = uint8_t(k * 7);
        f.palette = pal;
      }
      f.sound = Tone(2 * 64, uint32_t(i));
      p.frames.push_back(f);
    }
    return p;
  };
  struct Case {
    const char* name;
    std::vector<datakit::AvxPart> parts;
  };
  const std::vector<Case> cases = {
      {"delta.avx", {part(16, 4, 3, 0, datakit::AvxVideo::Delta)}},
      {"rle_words.avx", {part(16, 4, 3, 1, datakit::AvxVideo::Rle)}},
      {"two_parts.avx", {part(8, 2, 2, 0, datakit::AvxVideo::Repeat), part(8, 2, 2, 0, datakit::AvxVideo::Delta)}},
  };
  for (const Case& c : cases) {
    datakit::AvxFilm film;
    film.parts = c.parts;
    Bytes bytes = datakit::WriteAvxFilm(film);
    // The pre-roll's codes are left out; the target puts silence in their place.
    const size_t codes = datakit::kAvxFileHeaderBytes + kSoundCodecHeaderSize;
    bytes.erase(bytes.begin() + codes, bytes.begin() + codes + datakit::kAvxPreRollCodedBytes);
    Put("film", c.name, bytes);
  }
}

const datakit::PakLayoutEntry* Find(const datakit::PakLayout& pak, const std::string& name) {
  for (const datakit::PakLayoutEntry& e : pak.entries)
    if (e.name == name) return &e;
  return nullptr;
}

void SampleGame() {
  const datakit::PakLayout menu = sample::MenuArchive();
  if (const auto* e = Find(menu, "D1.FLX")) Put("menu_anim", "sample_d1.flx", e->data);
  const datakit::PakLayout interface = sample::InterfaceArchive();
  if (const auto* e = Find(interface, "TEKST.COD")) Put("about", "sample_tekst.cod", e->data);
  if (const auto* e = Find(interface, "VARIABLE.ALL")) Put("variables", "sample_variable.all", e->data);
}

}  // namespace

// A map as vqtool writes one, its first line with the build id the target checks by; the
// linker's layout beside it (hand.map) is committed as it stands.
void Maps() {
  datakit::MapFile map;
  map.buildId = "00112233445566778899aabbccddeeff00112233";
  map.segments = {{1, 0x1000, ".text", "CODE"}, {2, 0x200, ".data", "DATA"}};
  map.publics = {{1, 0x000, "First", 0x401000, true, "src/a.cpp"},
                 {1, 0x100, "Second", 0x401100, true, "src/a.cpp"},
                 {1, 0x200, "Third", 0x401200, true, "src/b.cpp"},
                 datakit::MapAppWinPublic(2, 0x10, 0x402010, "src/shell/app.cpp")};
  map.sections = {{"src/a.cpp", ".text", {{10, 1, 0x0}, {11, 1, 0x8}, {12, 1, 0x10}, {20, 1, 0x100}, {21, 1, 0x120}}},
                  {"src/b.cpp", ".text", {{30, 1, 0x200}, {31, 1, 0x240}}}};
  Put("map", "written.map", datakit::WriteMapFile(map));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vq_fuzz_seeds SEEDS_FOLDER\n");
    return 2;
  }
  root = argv[1];
  Pictures();
  Frames();
  Sounds();
  Scene();
  Texts();
  Films();
  Maps();
  SampleGame();
  return 0;
}
