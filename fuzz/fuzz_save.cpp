// The save reader's check over any bytes, as both versions: it answers a reason or takes
// the file, and what it takes holds everything the restore relies on: names that end in
// their fields, a size that matches the records, distinct slots below 84, icons that fit a
// slot, a variable count within the table and an auto-increment index below it, finite
// hero numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scene/inventory.h"
#include "shell/bytes.h"
#include "ui/savegame.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckTaken(const uint8_t* data, size_t size, const CheckedSave& c) {
  const uint8_t* end = data + size;
  Require(std::memchr(c.music, 0, 13) != nullptr && c.music + 13 <= end);
  Require(std::memchr(c.scene, 0, 15) != nullptr && c.scene + 15 <= end);
  Require(c.variableCount >= 0 && c.variableCount <= 500);
  Require(c.values + 1000 <= end);
  Require(c.itemCount >= 0 && size_t(c.itemCount) <= kInventorySlotCount);
  Require(size == kSaveFixedBytes + kSaveItemRecordBytes * size_t(c.itemCount));
  bool seen[kInventorySlotCount] = {};
  for (int16_t i = 0; i < c.itemCount; ++i) {
    const uint8_t* r = c.items + kSaveItemRecordBytes * size_t(i);
    Require(r + kSaveItemRecordBytes <= end);
    const uint16_t slot = Le16(r);
    Require(slot < kInventorySlotCount && !seen[slot]);
    seen[slot] = true;
    Require(std::memchr(r + 2, 0, kItemNameSize) != nullptr);
    const uint8_t* icon = r + 2 + kItemNameSize;
    Require(4 + 2 * uint64_t(Le16(icon)) * Le16(icon + 2) <= kInventoryIconBytes);
  }
  Require(c.autoIndex == -1 || (c.autoIndex >= 0 && c.autoIndex < c.variableCount));
  Require(std::isfinite(c.hero.x) && std::isfinite(c.hero.y) && std::isfinite(c.hero.scale));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool easy : {false, true}) {
    CheckedSave c;
    const char* why = CheckSaveBytes(data, size, easy, c);
    if (why) {
      Require(std::strlen(why) > 0);
      continue;
    }
    Require(c.light == easy);
    CheckTaken(data, size, c);
  }
  return 0;
}
