// VARIABLE.ALL over any bytes, read from the interface archive by the game's loader: it ends,
// filled or through the data-error exit, with a count inside the table, every name ending
// inside its field and the engine's own indexes inside the table or absent.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/textreader.h"
#include "fuzz_common.h"
#include "platform/fake/fake.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "scene/scene.h"
#include "script/variables.h"

namespace {

using fuzz::Require;

fuzz::Folder* folder = nullptr;

void RequireIndex(int16_t index, int16_t count, bool mayBeAbsent) {
  Require((mayBeAbsent && index == kAbsentVariable) || (index >= 0 && index < kMaxGameVariables) ||
          index == kLastVariableSlot);
  (void)count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!folder) {
    platform::SetTracing(false);
    folder = new fuzz::Folder("variables");
    PakDefaultHook = fuzz::GiveUp;
  }
  datakit::PakLayout pak;
  pak.entries.push_back(datakit::PakEntry(kVariableFileName, std::vector<uint8_t>(data, data + size)));
  GameArchives.interface = folder->OpenArchive("RESOURCE.PAK", pak);
  if (GameArchives.interface < 0) std::abort();
  try {
    LoadGameVariables();
  } catch (const platform::ProcessExit& e) {
    Require(e.code != 0);
  }
  const GameVariableTableData& t = GameVariableTable;
  Require(t.count >= 0 && t.count <= kMaxGameVariables);
  for (int16_t i = 0; i < t.count; ++i)
    Require(std::memchr(t.names[size_t(i)].data(), 0, kVariableNameSize) != nullptr);
  const WellKnownVariablesData& w = WellKnownVariables;
  for (int16_t index : {w.gun, w.last, w.shiftX}) RequireIndex(index, t.count, true);
  for (int16_t index : {w.rand, w.mouseX, w.mouseY, w.voskX, w.voskY, w.menu, w.shoot, w.slap})
    RequireIndex(index, t.count, false);
  ClosePak(GameArchives.interface);
  GameArchives.interface = -1;
  GameVariableTable.count = 0;
  TextReader.cursor = TextReader.length = 0;
  fake::Stdout().clear();
  fake::ClearFileCounts();
  return 0;
}
