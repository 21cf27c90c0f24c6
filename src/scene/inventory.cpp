// The inventory's slot table and strip, the inventory screen's page and the caption box.
#include "scene/inventory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"

// Keeps carried items in a slot table, paints their icons and drop shadows onto one wide strip
// picture, and runs a text box that fades in and out over the scene. An icon comes from an
// element's sprite or from the held item, passes a size check, and is then painted and stored by
// PlaceIcon. The table and the strip are separate copies, so a change to one needs its match in
// the other. The caption keeps its progress in CaptionState between calls, from creation through
// rising levels to falling ones and removal.
std::array<InventorySlot, kInventorySlotCount> InventorySlots;
InventoryScreenStateData InventoryScreenState;
InventoryStripData InventoryStrip;

namespace {

// (3540 - 4) / 2 = 1768: the four header bytes come off, and each pixel takes two.
constexpr size_t kIconMaxPixels = (kInventoryIconBytes - 4) / 2;
constexpr int16_t kCaptionFont = 1;  // the small font
constexpr int16_t kCaptionShadowOutline = 10, kCaptionShadowBody = 6;


uint16_t* StripPixels() { return reinterpret_cast<uint16_t*>(InventoryStrip.picture.data() + 4); }

// The strip's size as its header says, held to the buffer.
void StripSize(const void* strip, int32_t& w, int32_t& h) {
  // Both values are capped because they bound every later read and write of strip pixels.
  w = std::min<int32_t>(Le16(strip), kInventoryStripWidth);
  h = std::min<int32_t>(Le16(static_cast<const uint8_t*>(strip) + 2), kStripTileMaxHeight);
}

// The picture with colour key 0 into the strip at (x, y), cut to the strip.
void BlitKeyIntoStrip(const uint8_t* picture, int32_t x, int32_t y) {
  int32_t stripW = 0, stripH = 0;
  StripSize(InventoryStrip.picture.data(), stripW, stripH);
  const int32_t w = Le16(picture), h = Le16(picture + 2);
  // A 60-pixel-wide icon at slot 0 has x = 26 - 30 = -4, so x0 is 0, the source starts at column 4
  // and 56 columns are drawn.
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + w, stripW), y1 = std::min(y + h, stripH);
  if (x1 <= x0 || y1 <= y0) return;
  BlitRectKey(int16_t(x0 - x), int16_t(y0 - y), int16_t(x1 - x0), int16_t(y1 - y0), uint16_t(w),
              reinterpret_cast<const uint16_t*>(picture + 4), int16_t(x0), int16_t(y0),
              uint16_t(stripW), StripPixels());
}

}  // namespace

int32_t FreeInventorySlot() {
  // Zero selects slots 66 to 83, any other value slots 0 to 65; the search never spills into the
  // other section.
  const bool second = GetGameVariable("MARZECZY") == 0;
  const size_t first = second ? kSecondInventorySection : 0;
  const size_t last = second ? kInventorySlotCount : kSecondInventorySection;
  for (size_t s = first; s < last; ++s)
    if (!InventorySlots[s].occupied) return int32_t(s);
  return -1;
}

void DrawSlotIcon(size_t s, const uint8_t* icon) {
  const int32_t w = Le16(icon), h = Le16(icon + 2);
  // Slot centres are 44 pixels apart. A 40 x 30 icon in slot 2 gets x = 114 - 20 = 94 and y = 24 -
  // 15 = 9, its shadow 97 and 12.
  const int32_t x = int32_t(44 * s + 26) - w / 2, y = 24 - h / 2;
  alignas(4) static std::array<uint8_t, kInventoryIconBytes> shadow;
  shadow.fill(0);
  // The shadow is computed from the strip as it is now, so this must run before the icon is
  // painted. Painting a slot again without fresh background darkens its shadow further.
  MakeIconShadow(InventoryStrip.picture.data(), int16_t(x + 3), int16_t(y + 3), icon,
                 shadow.data());
  BlitKeyIntoStrip(shadow.data(), x + 3, y + 3);
  BlitKeyIntoStrip(icon, x, y);
}

namespace {

// The icon and its shadow at slot s's place, then the slot takes the item.
void PlaceIcon(size_t s, const uint8_t* icon, const char* name) {
  InventorySlot& slot = InventorySlots[s];
  const int32_t w = Le16(icon), h = Le16(icon + 2);
  DrawSlotIcon(s, icon);
  CopyText(slot.itemName, name);
  // A freed slot still holds its old icon, so the remains are wiped before a smaller one is copied
  // in. For the same reason the source must not be this slot's own icon.
  slot.icon.fill(0);
  // No size check here: callers must have held the icon to kIconMaxPixels.
  std::memcpy(slot.icon.data(), icon, 4 + 2 * size_t(w) * size_t(h));
  slot.occupied = 1;
}

[[noreturn]] void IconTooLarge(const char* what, const char* name) {
  FatalError((std::string(what) + " " + name + ": picture too large for an inventory item")
                 .c_str());
}

// The caption's scene background into the shown picture, the text blended over it.
void ComposeCaption() {
  CaptionStateData& c = CaptionState;
  auto* shown = reinterpret_cast<uint16_t*>(c.shownPicture.data() + 4);
  // The background is fetched anew for each level, so the text blends over the plain scene and not
  // over the previous blend.
  RedrawArea(c.x, c.y, c.width, kCaptionHeight, kCaptionDepth, 0, 0, uint16_t(c.width), shown,
             c.objectId);
  BlendPicture16(c.level, c.textPicture.data(), shown);
  MoveSprite(c.objectId, c.x, c.y, c.shownPicture.data(), kKeepScale);
}

void RemoveCaption() {
  CaptionStateData& c = CaptionState;
  c.slot = -1;
  c.shown = 0;
  c.growing = 0;
  c.state = 0;
  // The sprite was created on shownPicture's memory, so it goes before that buffer is freed.
  RemoveSprite(c.objectId);
  c.objectId = 0;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(c.shownPicture);
  std::vector<uint8_t>().swap(c.textPicture);
}

}  // namespace

// ---------------------------------------------------------------- the inventory

void DrawInventoryStrip() {
  const uint8_t* tile = InterfacePictures.stripBackground[0];
  constexpr size_t kTileBytes = decltype(InterfacePictures.stripBackground)::kBytes;
  // A tile larger than its slot could hold is cut to what the slot holds.
  const int32_t tileW = std::min<int32_t>(Le16(tile), kStripTileWidth);
  int32_t tileH = std::min<int32_t>(Le16(tile + 2), kStripTileMaxHeight);
  // The rows that fit are counted with the uncut header width, since that is the row length in
  // memory. The test also keeps a zero width out of the division.
  if (tileW > 0)
    tileH = std::min<int32_t>(tileH, int32_t((kTileBytes - 4) / 2 / size_t(Le16(tile))));
  const int32_t stripW = kStripTiles * tileW;
  uint8_t* strip = InventoryStrip.picture.data();
  // The size is stored before the empty exit, so with no usable tile later icon blits find a strip
  // without area and draw nothing.
  StoreLe16(strip, uint16_t(stripW));
  StoreLe16(strip + 2, uint16_t(tileH));
  if (tileW <= 0 || tileH <= 0) return;
  const auto* tilePixels = reinterpret_cast<const uint16_t*>(tile + 4);
  for (int32_t t = 0; t < kStripTiles; ++t)
    BlitRect(0, 0, int16_t(tileW), int16_t(tileH), Le16(tile), tilePixels,
             int16_t(t * tileW), 0, uint16_t(stripW), StripPixels());
}

void ClearInventory() {
  DrawInventoryStrip();
  for (InventorySlot& slot : InventorySlots) slot.occupied = 0;
}

void MakeIconShadow(const void* strip, int16_t x, int16_t y, const void* icon, void* out) {
  const int32_t w = Le16(icon), h = Le16(static_cast<const uint8_t*>(icon) + 2);
  auto* o = static_cast<uint8_t*>(out);
  // An oversized icon yields a 0 x 0 picture, which BlitKeyIntoStrip skips.
  if (size_t(w) * size_t(h) > kIconMaxPixels) {
    StoreLe16(o, 0);
    StoreLe16(o + 2, 0);
    return;
  }
  StoreLe16(o, uint16_t(w));
  StoreLe16(o + 2, uint16_t(h));
  int32_t stripW = 0, stripH = 0;
  StripSize(strip, stripW, stripH);
  const auto* sp = static_cast<const uint8_t*>(strip) + 4;
  const auto* ip = static_cast<const uint8_t*>(icon) + 4;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const size_t i = size_t(r) * size_t(w) + size_t(c);
      uint16_t v = 0;
      const int32_t sx = x + c, sy = y + r;
      if (Le16(ip + 2 * i) != 0 && sx >= 0 && sy >= 0 && sx < stripW && sy < stripH)
        v = BlendRGB565(Le16(sp + 2 * (size_t(sy) * size_t(stripW) + size_t(sx))), 0, 0.5f);
      StoreLe16(o + 4 + 2 * i, v);
    }
}

static_assert(sizeof(VerbStateData::heldPicture) == kInventoryIconBytes);

bool ElementItemIcon(int16_t element, uint8_t* icon) {
  if (element < 0 || element >= SceneElements.count) return false;
  const SceneElement& e = SceneElements.e[size_t(element)];
  // The picture is taken from the screen object, so the item looks as the element does at this
  // moment.
  const int16_t index = e.objectId != 0 ? FindSprite(e.objectId) : int16_t(-1);
  if (index < 0) return false;
  const ScreenObject& o = ScreenObjectList.Objects[size_t(index)];
  const auto* picture = static_cast<const uint8_t*>(o.Image);
  if (!picture || (o.Kind != kKindPicture8 && o.Kind != kKindPicture16)) return false;
  const size_t w = Le16(picture), h = Le16(picture + 2), n = w * h;
  // The 8-bit form needs 4 header bytes, 256 palette bytes and one byte per pixel, the 16-bit form
  // 4 + 2n. For 40 x 30 that is 1460 or 2404 bytes.
  const size_t need = (o.Kind == kKindPicture8 ? 260 : 4 + n) + n;
  // The element's own block is checked against its size; other pictures the engine made.
  if (n > kIconMaxPixels || (picture == e.picture && need > e.pictureBytes))
    IconTooLarge("Element", e.name);
  std::memset(icon, 0, kInventoryIconBytes);
  std::memcpy(icon, picture, 4);
  // In the 8-bit branch, pixel bytes 6 and 7 both read the colour at picture offset 10, which is
  // palette entry 3.
  if (o.Kind == kKindPicture16) {
    std::memcpy(icon + 4, picture + 4, 2 * n);
  } else {
    // Each pixel byte is an even byte offset into the 128-colour palette at byte 4.
    for (size_t i = 0; i < n; ++i)
      StoreLe16(icon + 4 + 2 * i, Le16(picture + 4 + (picture[260 + i] & 0xFE)));
  }
  return true;
}

void AddToolToInventory(int16_t element) {
  alignas(4) static std::array<uint8_t, kInventoryIconBytes> icon;
  // The section's room is asked first: a full section takes nothing, not even a look.
  if (element < 0 || element >= SceneElements.count) return;
  const SceneElement& e = SceneElements.e[size_t(element)];
  if (e.objectId == 0 || FindSprite(e.objectId) < 0) return;
  const int32_t s = FreeInventorySlot();
  if (s < 0) return;
  if (!ElementItemIcon(element, icon.data())) return;
  PlaceIcon(size_t(s), icon.data(), e.name);
}

void ReturnHeldToolToInventory() {
  const int32_t s = FreeInventorySlot();
  if (s < 0) return;
  alignas(4) static std::array<uint8_t, kInventoryIconBytes> icon;
  icon.fill(0);
  // Without a held picture the icon stays 0 x 0, yet the slot is still taken under the held name.
  if (const auto* held = static_cast<const uint8_t*>(VerbState.heldIcon)) {
    const size_t n = size_t(Le16(held)) * Le16(held + 2);
    if (n > kIconMaxPixels) IconTooLarge("Held item", VerbState.heldName);
    std::memcpy(icon.data(), held, 4 + 2 * n);
  }
  char name[kItemNameSize] = {};
  CopyText(name, VerbState.heldName);
  PlaceIcon(size_t(s), icon.data(), name);
  // Last, because the held name and picture are read above.
  ResetVerb();
}

bool HasInventoryItem(const char* name) {
  // Both sections are searched, whatever MARZECZY says.
  for (const InventorySlot& slot : InventorySlots)
    if (slot.occupied && std::strncmp(slot.itemName, name, kItemNameSize) == 0) return true;
  return false;
}

// ---------------------------------------------------------------- the caption box

void CreateCaption(int16_t y, const char* text) {
  CaptionStateData& c = CaptionState;
  // An older caption's sprite must go before its buffers are reassigned below.
  if (c.state != 0 || c.objectId != 0) RemoveCaption();
  int32_t width = FontTextWidth(kCaptionFont, text);
  if (width & 1) ++width;
  width = std::min<int32_t>(width, 1016);  // the scene's width
  c.width = int16_t(width);
  c.y = y;
  const int32_t viewX = DisplayState.ViewX.load(std::memory_order_relaxed);
  // Centred in the 640-pixel view: a text 201 wide is rounded to 202 and starts 219 pixels in.
  // Wider captions start at the view's left edge.
  c.x = int16_t(viewX + (width < 640 ? (640 - width) / 2 : 0));
  const size_t bytes = size_t(width) * kCaptionHeight * 2 + 4;
  c.shownPicture.assign(bytes, 0);
  c.textPicture.assign(bytes, 0);
  for (auto* p : {&c.shownPicture, &c.textPicture}) {
    StoreLe16(p->data(), uint16_t(width));
    StoreLe16(p->data() + 2, uint16_t(kCaptionHeight));
  }
  // The sprite is given the buffer's address, so shownPicture must not be resized while the sprite
  // exists.
  c.objectId = AddSprite(c.shownPicture.data(), kCaptionDepth, kKeepScale, 0, 0, 1016, 480, 0);
  auto* shown = reinterpret_cast<uint16_t*>(c.shownPicture.data() + 4);
  auto* textPixels = reinterpret_cast<uint16_t*>(c.textPicture.data() + 4);
  RedrawArea(c.x, c.y, c.width, kCaptionHeight, kCaptionDepth, 0, 0, uint16_t(width), shown,
             c.objectId);
  // The shadow goes in first, one pixel down and right, so that the text printed next lies over
  // it.
  PrintFontTextShadow(1, 1, kCaptionShadowOutline, kCaptionShadowBody, uint16_t(width),
                      kCaptionFont, shown, textPixels, uint16_t(kCaptionHeight), nullptr, "%s",
                      text);
  PrintFontText(0, 0, 1, 0xFFFF, uint16_t(width), kCaptionFont, textPixels,
                uint16_t(kCaptionHeight), nullptr, "%s", text);
  c.level = 1;
  c.growing = 1;
  c.state = 1;
  c.shown = 1;
  c.slot = c.slotUnderPointer;
}

void FadeInCaption() {
  CaptionStateData& c = CaptionState;
  if (c.state == 0) return;
  // From level 1, fifteen calls compose levels 3 to 31; the sixteenth reaches 33 and only marks
  // the caption as fully shown.
  c.level = int16_t(c.level + 2);
  if (c.level < 33) {
    ComposeCaption();
    return;
  }
  c.growing = 0;
  c.state = 2;
}

void FadeOutCaption() {
  CaptionStateData& c = CaptionState;
  if (c.state == 0) return;  // no caption: nothing to free
  // One level per call, half the pace of the fade-in. From 33, levels 32 to 1 are composed and the
  // 33rd call removes the caption; a fade cut short starts from the level it had reached.
  c.level = int16_t(c.level - 1);
  if (c.level >= 1) {
    ComposeCaption();
    return;
  }
  RemoveCaption();
}
