// Shared set-up of the area, animation, sound, insertion and film reader tests: a scene
// archive and a global archive built entry by entry, elements placed in the table by hand,
// and a runner for the fatal paths.
#pragma once
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "datakit/sound_writer.h"
#include "scene/scene_fixture.h"

inline std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

class SceneFilesTest : public SceneTest {
 protected:
  void Text(const std::string& name, const std::string& plain) {
    datakit::AddScrambledText(pak_, name, plain);
  }
  void File(const std::string& name, std::vector<uint8_t> bytes) {
    pak_.entries.push_back(datakit::PakEntry(name, std::move(bytes)));
  }
  void GlobalText(const std::string& name, const std::string& plain) {
    datakit::AddScrambledText(global_, name, plain);
    hasGlobal_ = true;
  }
  // Opens the scene archive, and GLOBAL.PAK when something was put into it.
  void Open() {
    OpenArchive(pak_);
    if (hasGlobal_) OpenArchive(global_, "GLOBAL.PAK", &GameArchives.global);
  }

  // An element as the .CCG reader leaves it, with its picture in a heap block (released
  // with the scene's pictures).
  int16_t AddElement(const char* name, int16_t kind, const std::vector<uint8_t>& picture,
                     uint8_t hiddenAtStart = 0) {
    int16_t i = SceneElements.count++;
    SceneElement& e = SceneElements.e[i];
    e = SceneElement{};
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.kind = kind;
    e.hiddenAtStart = hiddenAtStart;
    e.objectId = uint16_t(100 + i);
    e.picture = static_cast<uint8_t*>(std::malloc(picture.size()));
    std::memcpy(e.picture, picture.data(), picture.size());
    e.pictureBytes = uint32_t(picture.size());
    return i;
  }

  struct Outcome {
    int code;
    std::string printed;
  };
  static Outcome RunFatal(const std::function<void()>& f) {
    fake::Stdout().clear();
    int code = ExitCodeOf(f);
    return {code, fake::Stdout()};
  }

  static std::vector<uint8_t> SmallPicture16(uint16_t w = 2, uint16_t h = 2) {
    return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, 0x1234));
  }
  static std::vector<uint8_t> SmallPacked8(uint16_t w, uint16_t h) {
    return datakit::WritePackedPicture8(w, h, datakit::Palette128{}, std::vector<uint8_t>(size_t(w) * h, 2));
  }

  datakit::PakLayout pak_;
  datakit::PakLayout global_;
  bool hasGlobal_ = false;
};
