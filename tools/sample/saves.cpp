// The save slots of the sample folder, written against the sample's variable list: each is a
// state the game itself reaches, so that the load dialog and the quick load have something
// to offer from the start.
#include <cstdio>
#include <stdexcept>

#include "datakit/save_writer.h"
#include "sample/build.h"

namespace sample {
namespace {

// The sample's variables at their start values, with the ones the game sets before a scene
// starts (as a new game leaves them), then the changes given.
struct Values {
  std::vector<datakit::VariablePair> list = SampleVariables();

  Values& Set(const std::string& name, int16_t value) {
    for (auto& [n, v] : list)
      if (n == name) {
        v = value;
        return *this;
      }
    throw std::runtime_error("save slot: VARIABLE.ALL has no " + name);
  }
  std::vector<uint16_t> Words() const {
    std::vector<uint16_t> out(datakit::kSaveVariableCount, 0);
    for (size_t i = 0; i < list.size(); ++i) out[i] = uint16_t(list[i].second);
    return out;
  }
};

Values NewGame(bool easy) {
  Values v;
  v.Set("LAST", 33).Set("ISSOUND", 1).Set("LIGHTVER", easy ? 1 : 0).Set("GUN", easy ? 1 : 0);
  return v;
}

datakit::SaveFile Save(bool easy, const Values& values, const char* scene) {
  datakit::SaveFile s;
  s.header = datakit::SaveHeader(easy);
  // The title music is stored under a name of no track, as the game stores it.
  s.music = "TR202-22.PMS";
  s.scene = scene;
  s.variableCount = int16_t(values.list.size());
  s.values = values.Words();
  return s;
}

datakit::SaveItem Item(int16_t slot, const std::string& element) {
  return {slot, element, ItemIcon(element)};
}

// The scene-start save of the office in a new game: written before the scene's PRE, so its
// visit is not counted yet; INIT runs in full after it.
datakit::SaveFile StartOfTheCase(bool easy) {
  datakit::SaveFile s = Save(easy, NewGame(easy), "SC001.CCG");
  s.midScene = 0;
  return s;
}

// In the street, after the office: the key and the tin taken (the tin first, so it has the
// first slot), the hero by the cafe, looking left, away from his place at the door.
datakit::SaveFile TheStreet() {
  Values v = NewGame(false);
  v.Set("MENU", 1).Set("ROOMVISITS", 1).Set("STREETVISITS", 1).Set("KLUCZ", 1).Set("PUSZKA", 1);
  v.Set("NEONBLINKS", 4).Set("VOSKX", 150).Set("VOSKY", 270);
  datakit::SaveFile s = Save(false, v, "SC003.CCG");
  s.items = {Item(0, "PUSZKA.PBM"), Item(1, "KLUCZ.PBM")};
  s.midScene = 1;
  s.x = 470.0f;
  s.y = 380.0f;
  s.scale = 380.0f / 480.0f;
  s.poseSet = 1;
  s.facing = -1;
  return s;
}

// A quick save in the office: the key taken and put into the inventory, the hero by the
// door.
datakit::SaveFile QuickSave() {
  Values v = NewGame(false);
  v.Set("MENU", 1).Set("ROOMVISITS", 1).Set("KLUCZ", 1).Set("VOSKX", 110).Set("VOSKY", 450);
  datakit::SaveFile s = Save(false, v, "SC001.CCG");
  s.items = {Item(0, "KLUCZ.PBM")};
  s.midScene = 1;
  s.x = 430.0f;
  s.y = 300.0f;
  s.scale = 300.0f / 480.0f;
  s.poseSet = 3;
  s.facing = 1;
  return s;
}

}  // namespace

std::string QuickSaveName() {
  char name[64];
  std::snprintf(name, sizeof name, "Quick Save %04d-%02d-%02d %02d-%02d.sav", kQuickSaveYear, kQuickSaveMonth,
                kQuickSaveDay, kQuickSaveHour, kQuickSaveMinute);
  return name;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SaveSlots() {
  return {{kStartSave, datakit::WriteSaveFile(StartOfTheCase(false))},
          {kStreetSave, datakit::WriteSaveFile(TheStreet())},
          {QuickSaveName(), datakit::WriteSaveFile(QuickSave())},
          {kEasySave, datakit::WriteSaveFile(StartOfTheCase(true))}};
}

}  // namespace sample
