// The whole fixture scene through LoadScene: the order in which the loader asks the archive
// for names, every table the scene files fill, the global insertion and film, the element
// names; and a small scene whose texts are scrambled bytes written out here by hand, so the
// loader is never checked only against our own writer.
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "platform/trace.h"
#include "scene_fixture.h"
#include "shell/bytes.h"

namespace {

class FixtureSceneTest : public SceneTest {
 protected:
  // The four archives of the fixture, each in the slot the game run would open it into.
  void OpenFixture() {
    const datakit::FixtureSceneArchives a = datakit::FixtureScene();
    OpenArchive(a.scene, datakit::kFixtureSceneArchive);
    OpenArchive(a.second, datakit::kFixtureSecondArchive, &GameArchives.second);
    OpenArchive(a.resource, datakit::kFixtureResourceArchive, &GameArchives.interface);
    OpenArchive(a.global, datakit::kFixtureGlobalArchive, &GameArchives.global);
  }
  static void Load(const char* scene = "SC001.CCG") {
    char name[32] = {};
    std::strncpy(name, scene, sizeof name - 1);
    LoadScene(name);
  }
  // The archive look-ups, channel stops and the compiler's start, in the order they came;
  // consecutive look-ups of one name (an existence test, a size, a read) count once.
  static std::vector<std::string> LoadEvents() {
    std::vector<std::string> out;
    for (const std::string& e : platform::TraceLog()) {
      std::string event;
      if (e.rfind("PakLookup ", 0) == 0)
        event = e.substr(10);
      else if (e.rfind("StopChannel ", 0) == 0 || e == "CompileMacros")
        event = e;
      else
        continue;
      if (out.empty() || out.back() != event) out.push_back(event);
    }
    return out;
  }
};

std::string Name(const char* field, size_t size) { return std::string(field, ::strnlen(field, size)); }
template <size_t N>
std::string Name(const char (&field)[N]) {
  return Name(field, N);
}
template <size_t N>
std::string Name(const std::array<char, N>& field) {
  return Name(field.data(), N);
}

TEST_F(FixtureSceneTest, LoadsEveryFileInItsOrderAndStopsTheEffectsBeforeTheSamples) {
  OpenFixture();
  platform::TraceLog().clear();
  Load();
  ASSERT_TRUE(sceneHookCalls.empty()) << "every file the fixture names is in it: " << sceneHookCalls[0].name;

  const std::vector<std::string> events = LoadEvents();
  const std::vector<std::string> beforeTheScript = {
      "SC001.CCG", "TLO.BM", "STOL.PBM", "KLUCZ.BM", "MASKA.PBM",                   // pictures
      "SC001.DCN",                                                                  // dialogue
      "SC001.FCC", "BOBF.PBM", "BE1.PBM", "BE2.PBM", "BE3.PBM",                     // face
      "BM1.PBM", "BM2.PBM", "BM3.PBM", "BM4.PBM", "BM5.PBM",                        //
      "SC001.PCS", "BOB0.PBM", "BOB4.PBM",                                          // person
      "SC001.ACE",                                                                  // areas
      "SC001.ACI", "FLX01.FLX", "STOL1.PBM", "STOL2.PBM",  // animas, in element order
      "StopChannel 1", "StopChannel 2", "StopChannel 3", "StopChannel 4",           //
      "SC001.SSD", "KROK1.PSD", "KROK2.PSD", "DRZWI.PSD",                           // samples
      "SC001.ICS", "SC001.FCM",                                                     //
  };
  ASSERT_GE(events.size(), beforeTheScript.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + std::ptrdiff_t(beforeTheScript.size())),
            beforeTheScript)
      << "the fixed order of the scene's files, each followed by what it names";
  // The script comes last: the compiler resolves names against every table read before it.
  // Whether the loader or the compiler looks the .MCC up, nothing follows the two.
  std::vector<std::string> tail(events.begin() + std::ptrdiff_t(beforeTheScript.size()), events.end());
  std::sort(tail.begin(), tail.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"CompileMacros", "SC001.MCC"}));

  for (const std::string& e : events)
    EXPECT_NE(e, "FLX01") << "a film element's picture is a placeholder, never read from the archive";
}

TEST_F(FixtureSceneTest, ThePictureFileTables) {
  OpenFixture();
  Load("sc001.cxg");  // upper-cased and its second-to-last letter made C, as the game does

  EXPECT_EQ(SceneView.wide, 0);
  EXPECT_EQ(SceneView.sceneWidth, 640);
  EXPECT_EQ(SceneView.startScroll, 0);
  EXPECT_EQ(SceneView.scrollPosition.load(), 0);
  EXPECT_EQ(SceneView.minScroll, 0);
  EXPECT_EQ(SceneView.maxScroll, 376) << "a narrow scene keeps 376 and never scrolls";
  EXPECT_EQ(ScenePerspective.first, 320);
  EXPECT_EQ(ScenePerspective.horizon, 200);
  EXPECT_EQ(ScenePerspective.baseY, 480);
  EXPECT_FLOAT_EQ(ScenePerspective.factor, 1.0f);
  EXPECT_EQ(WalkDepth.horizon, 200) << "the persons reader hands the horizon to route planning";
  ASSERT_EQ(SceneLights.count, 1);
  EXPECT_EQ(SceneLights.p[0].x, 320);
  EXPECT_EQ(SceneLights.p[0].y, 100);
  EXPECT_EQ(SubtitleColours, (std::array<uint16_t, 6>{1, 65504, 1, 63480, 1, 63480}));
  EXPECT_FLOAT_EQ(HeroState.x, 320.0f);
  EXPECT_FLOAT_EQ(HeroState.y, 240.0f);

  // The background: TLO.BM whole in its region, and the renderer composes from it.
  ASSERT_NE(SceneRegions.background, nullptr);
  EXPECT_EQ(Le16(SceneRegions.background), 640);
  EXPECT_EQ(Le16(SceneRegions.background + 2), 480);
  EXPECT_EQ(ScreenObjectList.ScreenBackground, SceneRegions.background);
  EXPECT_EQ(ScreenObjectList.CompositionBackground, SceneRegions.background);

  struct Want {
    const char* name;
    int16_t kind, x, y;
    float scale;
    uint8_t obstacle;
    int16_t cx, cy;
    std::array<PathPoint, 4> corner;
    uint8_t hidden, film, animated;
    uint16_t w, h;  // the picture's header (the film element's placeholder: 4 x 1)
  };
  const Want want[] = {
      {"FLX01", 16, 0, 0, 1.0f, 0, 0, 0, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 0, 1, 1, 4, 1},
      {"STOL.PBM", 8, 300, 300, 0.8f, 1, 30, 10, {{{1, 0}, {60, 1}, {61, 20}, {0, 21}}}, 0, 0, 1, 60, 20},
      {"KLUCZ.BM", 16, 320, 380, 1.0f, 0, 10, 5, {{{0, 0}, {0, 10}, {20, 10}, {20, 0}}}, 0, 0, 0, 20, 10},
      {"MASKA.PBM", 16, 100, 100, 1.0f, 0, 0, 0, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 0, 0, 32, 16},
  };
  ASSERT_EQ(SceneElements.count, 4);
  for (int16_t i = 0; i < 4; ++i) {
    const Want& w = want[i];
    const SceneElement& e = SceneElements.e[size_t(i)];
    SCOPED_TRACE(w.name);
    EXPECT_STREQ(e.name, w.name);
    EXPECT_EQ(e.kind, w.kind) << "kind -8 is kept as 16, hidden at start";
    EXPECT_EQ(e.x, w.x);
    EXPECT_EQ(e.y, w.y);
    EXPECT_FLOAT_EQ(e.scale, w.scale);
    EXPECT_EQ(e.obstacle, w.obstacle) << "only a clockwise outline is an obstacle";
    EXPECT_EQ(e.centreX, w.cx) << "the crossing of the diagonals; (0,0) where they are parallel";
    EXPECT_EQ(e.centreY, w.cy);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(e.corner[k].x, w.corner[k].x) << "corner " << k << " (an obstacle's are moved apart)";
      EXPECT_EQ(e.corner[k].y, w.corner[k].y) << "corner " << k;
    }
    EXPECT_EQ(e.hiddenAtStart, w.hidden);
    EXPECT_EQ(e.filmElement, w.film);
    EXPECT_EQ(e.animated, w.animated) << "set by the .ACI for the table and the film element";
    ASSERT_NE(e.picture, nullptr);
    ASSERT_GE(e.pictureBytes, 4u);
    EXPECT_EQ(Le16(e.picture), w.w);
    EXPECT_EQ(Le16(e.picture + 2), w.h);
  }
  EXPECT_EQ(SceneElements.e[0].picture, FilmElements.r[0].picture);
  EXPECT_EQ(FilmElements.count, 1);
  // One hidden screen object per element, at the element's depth.
  for (int16_t i = 0; i < 4; ++i) {
    bool found = false;
    for (int16_t k = 0; k < ScreenObjectList.Count; ++k) {
      const ScreenObject& o = ScreenObjectList.Objects[size_t(k)];
      if (o.Id != SceneElements.e[size_t(i)].objectId) continue;
      found = true;
      EXPECT_EQ(o.Depth, i);
      EXPECT_EQ(o.Shown, 0) << "objects start hidden";
    }
    EXPECT_TRUE(found) << "element " << i;
  }

  ASSERT_EQ(WalkTriangles.count, 2);
  const WalkTriangle& t0 = WalkTriangles.t[0];
  const WalkTriangle& t1 = WalkTriangles.t[1];
  EXPECT_EQ((std::array<int16_t, 8>{t0.x0, t0.y0, t0.x1, t0.y1, t0.x2, t0.y2, t0.yMin, t0.yMax}),
            (std::array<int16_t, 8>{0, 300, 0, 479, 639, 479, 300, 479}));
  EXPECT_EQ((std::array<int16_t, 8>{t1.x0, t1.y0, t1.x1, t1.y1, t1.x2, t1.y2, t1.yMin, t1.yMax}),
            (std::array<int16_t, 8>{0, 300, 639, 300, 639, 479, 300, 479}));
}

TEST_F(FixtureSceneTest, ThePeopleTables) {
  OpenFixture();
  Load();

  struct Line {
    int16_t id;
    const char* text;
    const char* voice;
    int16_t width;
  };
  const Line lines[] = {{12, "Hello there", "D012.SND", 120},
                        {40, "Yes please", "D040.SND", 100},
                        {41, "No thanks", "D041.SND", 100}};
  ASSERT_EQ(DialogLines.count, 3);
  for (size_t i = 0; i < 3; ++i) {
    const DialogLine& l = DialogLines.l[i];
    SCOPED_TRACE(lines[i].text);
    EXPECT_EQ(l.id, lines[i].id) << "a group's lines take base, base + 1";
    EXPECT_STREQ(l.text, lines[i].text) << "\"_\" is a blank";
    EXPECT_STREQ(l.voice, lines[i].voice);
    EXPECT_EQ(l.width, lines[i].width);
    EXPECT_EQ(l.used, 0);
  }
  ASSERT_EQ(AnswerGroups.count, 1);
  EXPECT_EQ(AnswerGroups.g[0].baseId, 40);
  EXPECT_EQ(AnswerGroups.g[0].count, 2);
  EXPECT_EQ(AnswerGroups.g[0].firstIndex, 1) << "the line count before the group";

  ASSERT_EQ(Faces.count, 3) << "the scene's faces follow the hero's two slots";
  const Face& f = Faces.f[2];
  EXPECT_STREQ(f.name, "BOB");
  EXPECT_EQ(f.eyeX, 30);
  EXPECT_EQ(f.eyeY, 40);
  EXPECT_EQ(f.mouthX, 32);
  EXPECT_EQ(f.mouthY, 70);
  ASSERT_NE(f.picture, nullptr);
  EXPECT_EQ(Le16(f.picture), 64);
  EXPECT_EQ(Le16(f.picture + 2), 80);
  for (uint8_t* p : f.eyes) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Le16(p), 16);
  }
  for (uint8_t* p : f.mouths) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Le16(p + 2), 8);
  }

  ASSERT_EQ(Persons.count, 1);
  const Person& p = Persons.p[0];
  EXPECT_STREQ(p.name, "BOB");
  EXPECT_EQ(p.framesPerDirection, 1);
  EXPECT_EQ(p.shadow, 1);
  EXPECT_EQ(p.shadowBufferBytes, 12000u);
  EXPECT_FLOAT_EQ(p.ownScale, 1.0f);
  EXPECT_EQ(p.softwareScaled, 0);
  EXPECT_EQ(p.horizon, 200);
  EXPECT_GE(p.frameBufferBytes, 80000u) << "P x 20";
  for (int d = 0; d < kPersonDirections; ++d) {
    const PersonFrame& fr = p.frames[size_t(d)][0];
    SCOPED_TRACE(d);
    if (d != 0 && d != 4) {
      EXPECT_EQ(fr.picture, nullptr) << "a direction the file does not list stays empty";
      continue;
    }
    ASSERT_NE(fr.picture, nullptr);
    EXPECT_EQ(Le16(fr.picture), 40);
    EXPECT_EQ(Le16(fr.picture + 2), 90);
    EXPECT_EQ(fr.xAnchor, 20);
    EXPECT_EQ(fr.xAnchorMirrored, 20);
    EXPECT_EQ(fr.yAnchor, 90);
  }
}

TEST_F(FixtureSceneTest, TheAreaAnimationSoundInsertionAndFilmTables) {
  OpenFixture();
  Load();

  struct Area {
    const char* name;
    int16_t occurrence, triangles;
  };
  const Area areas[] = {{"WALKAREA", 0, 2}, {"STOL", 0, 1}, {"LEWO", 0, 1}, {"STOL", 1, 1}};
  ASSERT_EQ(SceneAreas.highest, 3);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(SceneAreas.a[i].name, areas[i].name);
    EXPECT_EQ(SceneAreas.a[i].occurrence, areas[i].occurrence) << "same-named areas are told apart by it";
    EXPECT_EQ(SceneAreas.a[i].triangleCount, areas[i].triangles);
  }
  const AreaTriangle& lewo = SceneAreas.a[2].t[0];
  EXPECT_EQ((std::array<int16_t, 6>{lewo.x0, lewo.y0, lewo.x1, lewo.y1, lewo.x2, lewo.y2}),
            (std::array<int16_t, 6>{0, 200, 40, 340, 2, 479}));
  ASSERT_EQ(SceneAreas.exitCount, 1);
  EXPECT_EQ(SceneAreas.exits[0], 2) << "LEWO is an exit";

  // Animations in element order: the film element (0) before the table (1).
  ASSERT_EQ(Animas.count, 2);
  const Anima& flx = Animas.a[0];
  EXPECT_STREQ(flx.name, "FLX01");
  EXPECT_EQ(flx.element, 0);
  EXPECT_EQ(flx.filmElement, 1);
  EXPECT_EQ(flx.bufferSize, 50);
  ASSERT_EQ(flx.frameCount, 2) << "frame 0 is the element's own picture";
  EXPECT_EQ(flx.frames[0], SceneElements.e[0].picture);
  ASSERT_NE(flx.frames[1], nullptr);
  EXPECT_EQ(Le16(flx.frames[1] + 6), 16) << "frame 1 holds the element's frame stream";
  EXPECT_EQ(Le16(flx.frames[1] + 8), 8);
  const Anima& stol = Animas.a[1];
  EXPECT_STREQ(stol.name, "STOL.PBM");
  EXPECT_EQ(stol.element, 1);
  EXPECT_EQ(stol.kind, 8);
  EXPECT_EQ(stol.objectId, SceneElements.e[1].objectId);
  EXPECT_EQ(stol.playMode, 3);
  EXPECT_EQ(stol.tint, 0xFFFF);
  EXPECT_GE(stol.workBufferBytes, 100u * 200 + 2);
  ASSERT_EQ(stol.frameCount, 3);
  EXPECT_EQ(stol.frames[0], SceneElements.e[1].picture);
  EXPECT_EQ((std::array<int16_t, 3>{stol.dx[0], stol.dx[1], stol.dx[2]}), (std::array<int16_t, 3>{0, 0, 2}));
  EXPECT_EQ((std::array<int16_t, 3>{stol.dy[0], stol.dy[1], stol.dy[2]}), (std::array<int16_t, 3>{0, 0, -1}));
  ASSERT_EQ(stol.trackLength[0], 3);
  EXPECT_EQ((std::array<int16_t, 3>{stol.tracks[0][0], stol.tracks[0][1], stol.tracks[0][2]}),
            (std::array<int16_t, 3>{1, 2, -3}))
      << "a track's first value is kept as its absolute value";
  ASSERT_EQ(stol.trackLength[1], 1) << "a second REC group fills the next track";
  EXPECT_EQ(stol.tracks[1][0], 4);
  EXPECT_EQ(stol.trackLength[2], 0);
  ASSERT_EQ(Animas.shadowCount, 1);
  const Anima& shadow = Animas.a[2];
  EXPECT_STREQ(shadow.name, "SHAD0");
  ASSERT_EQ(shadow.frameCount, 3);
  EXPECT_EQ((std::array<int16_t, 3>{shadow.dx[0], shadow.dx[1], shadow.dx[2]}), (std::array<int16_t, 3>{10, 12, 14}));
  EXPECT_EQ((std::array<int16_t, 3>{shadow.dy[0], shadow.dy[1], shadow.dy[2]}), (std::array<int16_t, 3>{0, 0, 0}));

  ASSERT_EQ(SceneSamples.count, 3);
  const char* samples[] = {"KROK1.SND", "KROK2.SND", "DRZWI.SND"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(samples[i]);
    EXPECT_EQ(Name(SceneSamples.name[i]), samples[i]) << "read as .PSD, kept as .SND";
    ASSERT_NE(SceneSamples.block[i], nullptr);
    EXPECT_EQ(Le32(SceneSamples.block[i]), 32u) << "16 samples of 2 bytes";
    EXPECT_EQ(SceneSamples.record[i].length, 32u);
  }
  EXPECT_EQ(SceneSamples.step1, 0);
  EXPECT_EQ(SceneSamples.step2, 1);

  ASSERT_EQ(Insertions.count, 1);
  EXPECT_STREQ(Insertions.i[0].name, "PODNIES");
  EXPECT_EQ(Insertions.i[0].firstLine, 0);
  EXPECT_EQ(Insertions.i[0].lineCount, 2);
  EXPECT_EQ(Insertions.lineTotal, 2);
  const InsertionLine& plain = Insertions.line[0];
  const InsertionLine& effect = Insertions.line[1];
  EXPECT_STREQ(plain.frame, "VP1.PBM");
  EXPECT_EQ((std::array<int16_t, 7>{plain.xRight, plain.xLeft, plain.y, plain.shadow1X, plain.shadow1Y,
                                    plain.shadow2X, plain.shadow2Y}),
            (std::array<int16_t, 7>{40, 40, 120, 0, 0, 1000, 0}));
  EXPECT_EQ(plain.effect, -1);
  EXPECT_STREQ(effect.frame, "VP2.PBM");
  EXPECT_EQ(effect.effect, 2) << "the EFFECT binds to the frame line after it: DRZWI.SND is sample 2";
  EXPECT_EQ(effect.effectChannel, 1);
  EXPECT_EQ(effect.effectVolume, 64);
  EXPECT_EQ(Insertions.line[2].effect, -1);

  ASSERT_EQ(Films.count, 2);
  const FilmRecord& okno = Films.f[0];
  EXPECT_STREQ(okno.name, "OKNO");
  EXPECT_EQ(okno.offsets, 0);
  EXPECT_EQ(okno.delay, 80);
  EXPECT_EQ(okno.firstFrame, 0);
  EXPECT_EQ(okno.frameCount, 3);
  EXPECT_EQ(okno.effects[0].frame, 2) << "the frames listed before the EFFECT";
  EXPECT_STREQ(okno.effects[0].sample, "DRZWI.SND");
  EXPECT_EQ(okno.effects[0].sampleIndex, 2);
  EXPECT_EQ(okno.effects[0].channel, 0);
  EXPECT_EQ(okno.effects[0].volume, 64);
  EXPECT_EQ(okno.effects[1].frame, -1);
  const FilmRecord& pano = Films.f[1];
  EXPECT_STREQ(pano.name, "PANO");
  EXPECT_EQ(pano.offsets, 1) << "a negative delay turns offsets on";
  EXPECT_EQ(pano.delay, 100);
  EXPECT_EQ(pano.firstFrame, 3);
  EXPECT_EQ(pano.frameCount, 3);
  EXPECT_EQ(pano.effects[0].frame, -1);
  EXPECT_EQ(Films.frameTotal, 6);
  const char* frames[] = {"OK1.PBM", "OK2.PBM", "OK3.PBM", "BG2.PBM", "P1.PBM", "P2.PBM"};
  const int16_t dx[] = {0, 0, 0, 0, 0, 4};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(Name(Films.frame[k]), frames[k]);
    EXPECT_EQ(Films.dx[k], dx[k]) << frames[k];
    EXPECT_EQ(Films.dy[k], 0) << frames[k];
  }
}

TEST_F(FixtureSceneTest, TheGlobalInsertionAndFilmFollowTheScenes) {
  OpenFixture();
  Load();
  LoadGlobalInsertion("WSTAN");
  LoadFilm("GLOBFILM");

  EXPECT_EQ(Insertions.count, 1) << "the global slot is not counted";
  const Insertion& g = Insertions.i[1];
  EXPECT_STREQ(g.name, "WSTAN");
  EXPECT_EQ(g.firstLine, 2) << "after the scene's lines";
  EXPECT_EQ(g.lineCount, 2);
  EXPECT_STREQ(Insertions.line[2].frame, "GW1.PBM");
  EXPECT_EQ(Insertions.line[2].effect, -1);
  EXPECT_STREQ(Insertions.line[3].frame, "GW2.PBM");
  EXPECT_EQ(Insertions.line[3].effect, 0) << "a global effect is the name in the one effect slot";
  EXPECT_STREQ(Insertions.globalEffect, "GLOS.SND");

  EXPECT_EQ(Films.count, 2);
  const FilmRecord& f = Films.f[2];
  EXPECT_STREQ(f.name, "GLOBFILM");
  EXPECT_EQ(f.firstFrame, 6) << "after the scene's frames";
  EXPECT_EQ(f.frameCount, 2);
  EXPECT_EQ(f.delay, 60);
  EXPECT_EQ(f.effects[0].frame, 1);
  EXPECT_STREQ(f.effects[0].sample, "BUM.S16") << "global film sounds are played as .S16 files";
  EXPECT_EQ(Name(Films.frame[6]), "GF1.PBM");
  EXPECT_EQ(Name(Films.frame[7]), "GF2.PBM");
}

TEST_F(FixtureSceneTest, ElementNamesComeFromTheInterfaceArchive) {
  OpenFixture();
  LoadElementList();
  struct Case {
    const char* key;
    const char* name;
  };
  for (const Case& c : {Case{"STOL.PBM", "Old table"}, Case{"KLUCZ.BM", "Key"}, Case{"stol.pbm", "???"},
                        Case{"FLX01", "???"}}) {
    char out[64] = {};
    GetElementName(c.key, out, sizeof out);
    EXPECT_STREQ(out, c.name) << c.key << ": keys are compared exactly";
  }
}

// ---------------------------------------------------------------- written by hand

// Scrambled bytes of these plain texts (each byte b stored as (0x16A - b) mod 256), spelled
// out here so the loader is checked against bytes our writer never made.
//   SC002.CCG: "[grafiki]\r\nBG.BM\r\nKEY.BM\t16 10 20 1.0 0.0  0 0 8 0 8 4 0 4\r\n"
//              "[obszar_chodu] 1\r\n0 300 320 479 639 300\r\n"
//   SC002.ACE: "1\n[DRZWI]\t1 10 10 20 30 40 10\n"
//   SC002.DCN: "7 Hi_there! 80 V7.SND\n"
const std::vector<uint8_t> kHandCcg = {
    0x0F, 0x03, 0xF8, 0x09, 0x04, 0x01, 0xFF, 0x01, 0x0D, 0x5D, 0x60, 0x28,
    0x23, 0x3C, 0x28, 0x1D, 0x5D, 0x60, 0x1F, 0x25, 0x11, 0x3C, 0x28, 0x1D,
    0x61, 0x39, 0x34, 0x4A, 0x39, 0x3A, 0x4A, 0x38, 0x3A, 0x4A, 0x39, 0x3C,
    0x3A, 0x4A, 0x3A, 0x3C, 0x3A, 0x4A, 0x4A, 0x3A, 0x4A, 0x3A, 0x4A, 0x32,
    0x4A, 0x3A, 0x4A, 0x32, 0x4A, 0x36, 0x4A, 0x3A, 0x4A, 0x36, 0x5D, 0x60,
    0x0F, 0xFB, 0x08, 0xF7, 0xF0, 0x09, 0xF8, 0x0B, 0x07, 0x02, 0xFB, 0x06,
    0xF5, 0x0D, 0x4A, 0x39, 0x5D, 0x60, 0x3A, 0x4A, 0x37, 0x3A, 0x3A, 0x4A,
    0x37, 0x38, 0x3A, 0x4A, 0x36, 0x33, 0x31, 0x4A, 0x34, 0x37, 0x31, 0x4A,
    0x37, 0x3A, 0x3A, 0x5D, 0x60,
};
const std::vector<uint8_t> kHandAce = {
    0x39, 0x60, 0x0F, 0x26, 0x18, 0x10, 0x13, 0x21, 0x0D, 0x61, 0x39, 0x4A,
    0x39, 0x3A, 0x4A, 0x39, 0x3A, 0x4A, 0x38, 0x3A, 0x4A, 0x37, 0x3A, 0x4A,
    0x36, 0x3A, 0x4A, 0x39, 0x3A, 0x60,
};
const std::vector<uint8_t> kHandDcn = {
    0x33, 0x4A, 0x22, 0x01, 0x0B, 0xF6, 0x02, 0x05, 0xF8, 0x05, 0x49, 0x4A,
    0x32, 0x3A, 0x4A, 0x14, 0x33, 0x3C, 0x17, 0x1C, 0x26, 0x60,
};

TEST_F(FixtureSceneTest, AHandWrittenScene) {
  datakit::PakLayout pak;
  pak.entries = {datakit::PakEntry("SC002.CCG", kHandCcg), datakit::PakEntry("SC002.ACE", kHandAce),
                 datakit::PakEntry("SC002.DCN", kHandDcn),
                 datakit::PakEntry("BG.BM", datakit::WritePicture16(640, 480, std::vector<uint16_t>(640 * 480, 0x1234))),
                 datakit::PakEntry("KEY.BM", datakit::WritePicture16(9, 5, std::vector<uint16_t>(45, 0xF800)))};
  OpenArchive(pak, "SC002.PHK");
  Load("SC002.CCG");
  // The script is read without an existence test, so only its absence reaches the hook.
  ASSERT_EQ(sceneHookCalls.size(), 1u);
  EXPECT_EQ(sceneHookCalls[0].name, "SC002.MCC");

  ASSERT_EQ(SceneElements.count, 1) << "tabs and CR LF separate words like blanks";
  const SceneElement& e = SceneElements.e[0];
  EXPECT_STREQ(e.name, "KEY.BM");
  EXPECT_EQ(e.kind, 16);
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 20);
  EXPECT_EQ(e.obstacle, 1);
  EXPECT_EQ(e.centreX, 4);
  EXPECT_EQ(e.centreY, 2);
  const std::array<PathPoint, 4> nudged = {{{1, 0}, {8, 1}, {9, 4}, {0, 5}}};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(e.corner[k].x, nudged[k].x) << k;
    EXPECT_EQ(e.corner[k].y, nudged[k].y) << k;
  }
  ASSERT_NE(e.picture, nullptr);
  EXPECT_EQ(Le16(e.picture), 9);
  EXPECT_EQ(Le16(e.picture + 4), 0xF800);
  EXPECT_EQ(Le16(SceneRegions.background + 4), 0x1234);

  ASSERT_EQ(WalkTriangles.count, 1);
  const WalkTriangle& t = WalkTriangles.t[0];
  EXPECT_EQ((std::array<int16_t, 8>{t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, t.yMin, t.yMax}),
            (std::array<int16_t, 8>{0, 300, 320, 479, 639, 300, 300, 479}));
  // Sections the file leaves out keep what the tables held.
  EXPECT_EQ(ScenePerspective.horizon, 240);
  EXPECT_EQ(SceneLights.count, 0);
  EXPECT_EQ(SubtitleColours[1], 0xFFE0);

  ASSERT_EQ(SceneAreas.highest, 0);
  EXPECT_STREQ(SceneAreas.a[0].name, "DRZWI");
  ASSERT_EQ(SceneAreas.a[0].triangleCount, 1);
  const AreaTriangle& a = SceneAreas.a[0].t[0];
  EXPECT_EQ((std::array<int16_t, 6>{a.x0, a.y0, a.x1, a.y1, a.x2, a.y2}), (std::array<int16_t, 6>{10, 10, 20, 30, 40, 10}));
  EXPECT_EQ(SceneAreas.exitCount, 0);

  ASSERT_EQ(DialogLines.count, 1);
  EXPECT_EQ(DialogLines.l[0].id, 7);
  EXPECT_STREQ(DialogLines.l[0].text, "Hi there!");
  EXPECT_EQ(DialogLines.l[0].width, 80);
  EXPECT_STREQ(DialogLines.l[0].voice, "V7.SND");

  // The files it lacks leave their tables empty.
  EXPECT_EQ(Persons.count, 0);
  EXPECT_EQ(Faces.count, 2);
  EXPECT_EQ(Animas.count, 0);
  EXPECT_EQ(SceneSamples.count, 0);
  EXPECT_EQ(Films.count, 0);
}

}  // namespace

namespace {

// The floor's inside test takes a triangle's x range from its first and third vertex: the
// writer puts the leftmost first and the rightmost third, so a triangle written in any
// order is walkable; kept as given, the same triangle is never walkable.
TEST_F(FixtureSceneTest, TheWriterOrdersWalkTrianglesForTheInsideTest) {
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "as given");
    CloseAllPaks();
    datakit::CcgFile ccg;
    ccg.background = "BG.BM";
    ccg.walk = std::vector<datakit::SceneTriangle>{{600, 300, 100, 300, 300, 460}};
    ccg.sortTriangleVertices = sorted;
    datakit::PakLayout pak;
    datakit::AddSceneFile(pak, "SC003.CCG", ccg);
    datakit::AddSceneText(pak, "SC003.MCC", "");
    pak.entries.push_back(datakit::PakEntry("BG.BM", datakit::WritePicture16(640, 480, std::vector<uint16_t>(640 * 480, 1))));
    OpenArchive(pak, "SC003.PHK");
    Load("SC003.CCG");
    ASSERT_EQ(WalkTriangles.count, 1);
    EXPECT_EQ(WalkTriangles.t[0].x0, sorted ? 100 : 600);
    EXPECT_EQ(WalkTriangles.t[0].x2, sorted ? 600 : 300);
    EXPECT_EQ(FindWalkTriangle(300, 350, 0), sorted ? 1 : 0);
  }
}

TEST(SceneWriterTest, RefusesWhatTheGameWouldReadOtherwise) {
  using namespace datakit;
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  PersonEntry twoFrames;
  twoFrames.name = "BOB";
  twoFrames.framesPerDirection = 2;
  twoFrames.directions = {{0, {{"BOB0.PBM", 0, 0, 0}}}};
  FilmEntry offsetsWithEffectFirst;
  offsetsWithEffectFirst.name = "F";
  offsetsWithEffectFirst.offsets = true;
  offsetsWithEffectFirst.frames = {{{{"S.SND", 0, 0, 1}}, "A.PBM", 0, 0}};
  const Case cases[] = {
      {"a blank in a name", [] { WriteSsd({{"KROK 1.SND"}}); }},
      {"an empty name", [] { WriteSsd({{""}}); }},
      {"a name that opens a section",
       [] {
         CcgFile ccg;
         ccg.background = "BG.BM";
         ccg.pictures = {{"[X", 16}};
         WriteCcg(ccg);
       }},
      {"a tab in a dialogue text", [] { WriteDcn({{DcnLine(1, "a\tb", 10, "V.SND")}}); }},
      {"a direction line without N frames", [&] { WritePcs({{twoFrames}}); }},
      {"an effect before an offsets film's first frame", [&] { WriteFcm({std::nullopt, {offsetsWithEffectFirst}}); }},
      {"a group opener other than Q or R", [] { WriteDcn({{DcnGroup(1, {{"A", 1, "V.SND"}}, 'X')}}); }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.write(), std::invalid_argument) << c.what;
  // What the game reads as blanks and upper case, the writer writes so.
  EXPECT_EQ(WriteDcn({{DcnLine(12, "Hello there", 120, "d012.snd")}}), "12 Hello_there 120 D012.SND\n");
  EXPECT_EQ(WriteElementList({{{1, "Old table", "stol.pbm"}}}), "1 Old_table STOL.PBM\n");
}

}  // namespace
