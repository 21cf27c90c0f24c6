// Writers for the scene files: the scene picture file (.CCG), dialogue lines (.DCN), faces
// (.FCC), persons (.PCS), areas (.ACE), animations (.ACI), the sound list (.SSD),
// insertions (.ICS), films (.FCM), the element-name list ELEM.LST and the shared
// GLOBAL.ICS / GLOBAL.FCM; and the fixture scene built with them.
//
// Each writer takes plain values and returns the file's text, one record a line, words
// separated by single blanks. Names the game compares exactly are written upper case.
// Values a file cannot carry (an empty word, a word with a blank, a name that would open a
// section, a direction line with the wrong number of frames) throw std::invalid_argument;
// counts and limits are never checked, so tests can write data past the game's tables.
//
// Every scene text is stored scrambled; ELEM.LST is stored plain.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/pak_writer.h"

namespace datakit {

struct ScenePoint {
  int16_t x = 0, y = 0;
};
struct SceneTriangle {
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// ---------------------------------------------------------------- .CCG

// One entry of [grafiki] or [elementy]: the element's name (also its picture's archive
// name), its kind (8, -8 or 16), place, scale, the unused float and the floor outline
// relative to (x, y).
struct CcgEntry {
  std::string name;
  int16_t kind = 16;
  int16_t x = 0, y = 0;
  float scale = 1.0f;
  float unused = 0.0f;
  std::array<ScenePoint, 4> corner{};
};

struct CcgPerspective {
  int16_t first = 320;
  int16_t horizon = 240;
  int16_t baseY = 480;
  float factor = 1.0f;
};

// An absent optional section is not written (the game then keeps the previous scene's
// values). Sections are written in the order grafiki, elementy, perspektywa, swiatlo,
// obszar_chodu, kolor_liter.
struct CcgFile {
  std::string background;  // a Picture16 in the scene archive
  bool wide = false;       // written as "NAME+" followed by the start scroll
  uint16_t startScroll = 0;
  std::vector<CcgEntry> pictures;  // [grafiki]; a kind 16 "FLX..." entry is a film element
  std::optional<std::vector<CcgEntry>> elements;  // [elementy]
  std::optional<CcgPerspective> perspective;
  std::optional<std::vector<ScenePoint>> lights;
  std::optional<std::vector<SceneTriangle>> walk;
  std::optional<std::array<uint16_t, 6>> colours;
  // The game's inside test takes a triangle's x range from its first and third vertex, so
  // the writer puts the leftmost vertex first and the rightmost third (ties keep their
  // order). A test of the unsorted case turns this off.
  bool sortTriangleVertices = true;
};
std::string WriteCcg(const CcgFile& file);
// The leftmost vertex first and the rightmost third; ties keep their order.
SceneTriangle WalkOrdered(const SceneTriangle& t);

// ---------------------------------------------------------------- .DCN

struct DialogText {
  std::string text;  // blanks are written as "_"
  int16_t width = 0;
  std::string voice;  // e.g. D012.SND
};
// A single line (opener 0) or an answer group opened by a word beginning 'Q' or 'R'
// whose lines get the ids base, base + 1, ...
struct DcnItem {
  char opener = 0;
  int16_t id = 0;  // the line's id or the group's base id
  std::vector<DialogText> lines;
};
DcnItem DcnLine(int16_t id, std::string text, int16_t width, std::string voice);
DcnItem DcnGroup(int16_t baseId, std::vector<DialogText> lines, char opener = 'Q');
struct DcnFile {
  std::vector<DcnItem> items;
};
std::string WriteDcn(const DcnFile& file);

// ---------------------------------------------------------------- .FCC

struct FaceEntry {
  std::string name;  // written as "[NAME]"
  std::string picture;
  int16_t eyeX = 0, eyeY = 0;
  std::array<std::string, 3> eyes;
  int16_t mouthX = 0, mouthY = 0;
  std::array<std::string, 5> mouths;
};
struct FccFile {
  std::vector<FaceEntry> faces;
};
std::string WriteFcc(const FccFile& file);

// ---------------------------------------------------------------- .PCS

struct PersonFrameEntry {
  std::string file;  // a PackedPicture8
  int16_t xAnchor = 0, xAnchorMirrored = 0, yAnchor = 0;
};
struct PersonDirectionLine {
  int16_t direction = 0;  // 0..7
  std::vector<PersonFrameEntry> frames;  // exactly framesPerDirection of them
};
struct PersonEntry {
  std::string name;  // written as "[NAME]"
  int16_t bufferSize = 0;          // P: a frame buffer of P x 20 bytes
  int16_t framesPerDirection = 1;  // N
  int16_t shadow = 0;              // K: 0 none, 1 shadow, 2 none (tiny buffer), above 2 shadow
  float scale = 1.0f;
  int16_t softwareScaled = 0;
  std::vector<PersonDirectionLine> directions;
};
struct PcsFile {
  std::vector<PersonEntry> persons;
};
std::string WritePcs(const PcsFile& file);

// ---------------------------------------------------------------- .ACE

struct AreaEntry {
  std::string name;  // written as "[NAME]"
  std::vector<SceneTriangle> triangles;  // any vertex order
};
struct AceFile {
  std::optional<int16_t> count;  // the count word; default the number of areas
  std::vector<AreaEntry> areas;
};
std::string WriteAce(const AceFile& file);

// ---------------------------------------------------------------- .ACI

// A frame line, after the REC groups that come before it (each group's values go to
// tracks 0, 1, ... of the group; a first value is stored by the game as its absolute value).
struct AnimaFrameEntry {
  std::vector<std::vector<int16_t>> recGroups;
  std::string file;
  int16_t dx = 0, dy = 0;
};
struct AnimaEntry {
  std::string element;  // the element's name: written as "[NAME]"
  int16_t bufferSize = 0;  // N: a work buffer of N x 200 + 2 bytes
  std::vector<AnimaFrameEntry> frames;
};
struct ShadowListEntry {
  int16_t number = 0;  // 0..3: the section [SHADn]
  std::vector<ScenePoint> points;
};
struct AciFile {
  std::vector<AnimaEntry> animas;
  std::vector<ShadowListEntry> shadows;  // written after the animations
};
std::string WriteAci(const AciFile& file);

// ---------------------------------------------------------------- .SSD

struct SsdFile {
  std::vector<std::string> samples;  // NAME.SND; the game reads NAME.PSD
};
std::string WriteSsd(const SsdFile& file);

// ---------------------------------------------------------------- .ICS / GLOBAL.ICS

struct InsertionEffectEntry {
  std::string sample;  // X.SND, one of the scene's samples (GLOBAL.ICS: a sound file)
  int16_t channel = 0;  // 0 = channels 1 and 2
  int16_t unused = 0;
  int16_t volume = 0;
};
struct InsertionLineEntry {
  std::optional<InsertionEffectEntry> effect;  // written before the frame line it belongs to
  std::string frame;
  int16_t xRight = 0, xLeft = 0, y = 0;
  int16_t shadow1X = 0, shadow1Y = 0;
  int16_t shadow2X = 1000, shadow2Y = 0;  // x of 1000 or more: no such shadow
};
struct InsertionEntry {
  std::string name;  // written as "[NAME]"
  std::vector<InsertionLineEntry> lines;
};
struct IcsFile {
  std::vector<InsertionEntry> insertions;
};
std::string WriteIcs(const IcsFile& file);

// ---------------------------------------------------------------- .FCM / GLOBAL.FCM

struct FilmEffectEntry {
  std::string sample;  // X.SND (GLOBAL.FCM: the game swaps the extension for S16)
  int16_t channel = 0;
  int16_t unused = 0;
  int16_t volume = 0;
};
struct FilmFrameEntry {
  std::vector<FilmEffectEntry> effects;  // written before the frame: they play with it
  std::string file;
  int16_t dx = 0, dy = 0;  // written only for a film with offsets
};
struct FilmEntry {
  std::string name;  // written as "[NAME]"
  int16_t delay = 100;  // milliseconds per frame, positive
  // Offsets on: the delay is written negative and the first frame goes without offsets
  // (so it can carry no effect either).
  bool offsets = false;
  std::vector<FilmFrameEntry> frames;
  std::vector<FilmEffectEntry> trailingEffects;  // after the last frame
};
struct FcmFile {
  std::optional<std::string> include;  // "INCLUDE WORD" at the top; the game skips it
  std::vector<FilmEntry> films;
};
std::string WriteFcm(const FcmFile& file);

// ---------------------------------------------------------------- ELEM.LST

struct ElementNameEntry {
  int32_t number = 0;   // ignored by the game
  std::string display;  // blanks are written as "_"
  std::string key;      // the element's or item's name, compared exactly
};
struct ElementListFile {
  std::vector<ElementNameEntry> names;
};
std::string WriteElementList(const ElementListFile& file);

// ---------------------------------------------------------------- into archives

// Scene texts go in scrambled, under their name upper-cased.
void AddSceneText(PakLayout& pak, std::string_view name, std::string_view plain);
void AddSceneFile(PakLayout& pak, std::string_view name, const CcgFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const DcnFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const FccFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const PcsFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const AceFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const AciFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const SsdFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const IcsFile& file);
void AddSceneFile(PakLayout& pak, std::string_view name, const FcmFile& file);
// ELEM.LST goes in plain.
void AddElementList(PakLayout& pak, const ElementListFile& file);

// ---------------------------------------------------------------- the fixture scene

// The readable sources of the fixture scene SC001: every scene file and every kind of
// record at least once.
struct FixtureSceneSource {
  CcgFile ccg;
  DcnFile dcn;
  FccFile fcc;
  PcsFile pcs;
  AceFile ace;
  AciFile aci;
  SsdFile ssd;
  IcsFile ics;
  FcmFile fcm;
  std::string mcc;  // plain script text, stored scrambled
  ElementListFile elementList;
  IcsFile globalIcs;
  FcmFile globalFcm;
};
FixtureSceneSource FixtureSceneSources();

// The four archives of the fixture: the scene archive SC001.PHK (every scene file and
// every picture, frame, frame stream and sample they name), the second archive SC001.PH2
// (the insertion frames), the interface archive RESOURCE.PAK (ELEM.LST) and GLOBAL.PAK
// (GLOBAL.ICS, GLOBAL.FCM).
struct FixtureSceneArchives {
  PakLayout scene, second, resource, global;
};
inline constexpr const char* kFixtureSceneArchive = "SC001.PHK";
inline constexpr const char* kFixtureSecondArchive = "SC001.PH2";
inline constexpr const char* kFixtureResourceArchive = "RESOURCE.PAK";
inline constexpr const char* kFixtureGlobalArchive = "GLOBAL.PAK";
inline constexpr const char* kFixtureSceneName = "SC001.CCG";
FixtureSceneArchives FixtureScene();
FixtureSceneArchives FixtureScene(const FixtureSceneSource& source);
// Writes the four archives into a host folder under the names above; false when one cannot
// be written.
bool WriteFixtureScene(const std::string& folder);

}  // namespace datakit
