// A whole scene load over damaged scene files: the fixture scene's archive with any of its
// entries replaced by the input's bytes, loaded by LoadScene through the test backend's
// file layer, so that the picture file, the dialogue lines, faces, persons, areas,
// animations, sounds, insertions, films, every picture, frame and sample they name, and the
// script are all reached. A load must end, complete or through the data-error exit, with
// the tables inside their sizes.
//
// Input: records of [entry][length, 2 bytes][bytes]; the entry is an index into the entries
// of the scene archive, then of the second archive (insertion frames), the interface archive
// (ELEM.LST) and GLOBAL.PAK (GLOBAL.ICS, GLOBAL.FCM and what they name). Scene texts are
// given plain and stored scrambled, as the game keeps them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "datakit/text_writer.h"
#include "files/textreader.h"
#include "fuzz_common.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/walk.h"
#include "scene/scene_reset.h"
#include "shell/bytes.h"

namespace {

using fuzz::Renew;
using fuzz::Require;

fuzz::Folder* folder = nullptr;
datakit::FixtureSceneArchives* fixture = nullptr;
std::vector<uint16_t> screen;

bool IsSceneText(const std::string& name) {
  static const char* kTexts[] = {".CCG", ".DCN", ".FCC", ".PCS", ".ACE", ".ACI", ".SSD", ".ICS", ".FCM", ".MCC"};
  if (name.size() < 4) return false;
  for (const char* t : kTexts)
    if (name.compare(name.size() - 4, 4, t) == 0) return true;
  return false;
}

// The scene's screen objects go first: the tables' reset forgets them.
void ResetScene() {
  DestroySceneObjects();
  ResetSceneTables();
}

// The four archives of the fixture, each with the game slot it is opened in and the
// number it has while no input changes it.
struct Archive {
  const char* file;
  datakit::PakLayout* layout;
  int32_t* slot;
  int32_t fixed;
};
std::vector<Archive> archives;

bool Prepare() {
  platform::SetTracing(false);
  folder = new fuzz::Folder("scene");
  fixture = new datakit::FixtureSceneArchives(datakit::FixtureScene());
  // A background of a few rows in place of the whole screen's: the archive is written for
  // every input, and the rows add nothing the reader checks.
  for (datakit::PakLayoutEntry& e : fixture->scene.entries)
    if (e.name == "TLO.BM") e.data = datakit::WritePicture16(640, 4, std::vector<uint16_t>(640 * 4, 0x1234));
  PakDefaultHook = fuzz::GiveUp;
  archives = {{datakit::kFixtureSceneArchive, &fixture->scene, &GameArchives.scene, -1},
              {datakit::kFixtureSecondArchive, &fixture->second, &GameArchives.second, -1},
              {datakit::kFixtureResourceArchive, &fixture->resource, &GameArchives.interface, -1},
              {datakit::kFixtureGlobalArchive, &fixture->global, &GameArchives.global, -1}};
  for (Archive& a : archives) {
    a.fixed = folder->OpenArchive(a.file, *a.layout);
    if (a.fixed < 0) std::abort();
  }
  screen.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
  DisplayState.ScreenPixels = screen.data();
  DisplayState.ScreenPitch = kBackBufferWidth;
  EnsureSceneRegions();
  return true;
}

void CheckTables() {
  Require(SceneElements.count >= 0 && SceneElements.count <= kMaxSceneElements);
  Require(FilmElements.count >= 0 && FilmElements.count <= kMaxFilmElements);
  for (int16_t i = 0; i < SceneElements.count; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    Require(std::memchr(e.name, 0, sizeof e.name) != nullptr);
    Require((e.picture == nullptr) == (e.pictureBytes == 0));
  }
  Require(WalkTriangles.count >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  std::vector<datakit::PakLayout> changed;
  std::vector<bool> touched(archives.size(), false);
  for (const Archive& a : archives) changed.push_back(*a.layout);
  size_t entries = 0;
  for (const Archive& a : archives) entries += a.layout->entries.size();
  for (size_t at = 0; size - at >= 3;) {
    size_t index = data[at] % entries;
    const size_t length = std::min<size_t>(Le16(data + at + 1), size - at - 3);
    const uint8_t* bytes = data + at + 3;
    at += 3 + length;
    size_t k = 0;
    while (index >= changed[k].entries.size()) index -= changed[k++].entries.size();
    touched[k] = true;
    datakit::PakLayoutEntry& e = changed[k].entries[index];
    if (IsSceneText(e.name))
      e.data = datakit::ScrambleText(std::string_view(reinterpret_cast<const char*>(bytes), length));
    else
      e.data.assign(bytes, bytes + length);
  }
  // The scene archive is opened for every load, as the game opens it for every scene; the
  // others only when an input changes them.
  for (size_t k = 0; k < archives.size(); ++k) {
    if (k == 0 || touched[k]) {
      *archives[k].slot = folder->OpenArchive(std::string("X") + archives[k].file, changed[k]);
      if (*archives[k].slot < 0) std::abort();
    } else {
      *archives[k].slot = archives[k].fixed;
    }
  }

  char name[] = "SC001.CCG";
  try {
    LoadScene(name);
    CheckTables();
  } catch (const platform::ProcessExit& e) {
    Require(e.code != 0);  // a data error ends with a failure code
    // VQ_FUZZ_VERBOSE=1 shows why, when an input is run again by hand.
    if (std::getenv("VQ_FUZZ_VERBOSE")) std::fprintf(stderr, "exit %d: %s", e.code, fake::Stdout().c_str());
  }
  for (size_t k = 0; k < archives.size(); ++k) {
    if (*archives[k].slot != archives[k].fixed) ClosePak(*archives[k].slot);
    *archives[k].slot = archives[k].fixed;
  }
  ResetScene();
  TextReader.cursor = 0;
  TextReader.length = 0;
  fake::Stdout().clear();
  fake::ClearFileCounts();
  return 0;
}
