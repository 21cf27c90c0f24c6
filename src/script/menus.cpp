// The right button's verb menu and aim wheel, and the inventory screen: a modal loop inside
// one frame, over a frozen scene, in which items are picked up, put back and combined.
#include "script/menus.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio/effects.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/dispatch.h"
#include "scene/filechecks.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/timers.h"
#include "ui/frontend.h"

// Two pointer-driven interfaces run here, both reporting through VerbState. The right button opens
// the verb menu or the aim wheel, and an open wheel advances one step per ServeRightButton call
// until a chamber is released. The inventory screen instead keeps control in its own loop: it
// saves the view, backgrounds and sprites, loads its pictures into the arena, serves cells and
// scrolling, then puts everything back. Grid sprites point straight into InventorySlots and Work,
// so the grid is removed and rebuilt whenever a page or slot changes.
AimWheelStateData AimWheelState;
InventoryScreenObjectsData InventoryScreenObjects;

namespace {

constexpr uint32_t kLeftButton = 1, kRightButton = 2, kMiddleButton = 4, kAnyButton = 7;
constexpr uint8_t kKeyEsc = 0x01, kKeyF1 = 0x3B, kKeyUp = 0xC8, kKeyDown = 0xD0,
                  kKeyPageUp = 0xC9, kKeyPageDown = 0xD1, kKeyHome = 0xC7, kKeyEnd = 0xCF;

bool TalkingHeadShows() {
  return TalkingHeadState.right.face >= 0 || TalkingHeadState.left.face >= 0;
}

// ---------------------------------------------------------------- the aim wheel

struct Chamber {
  int16_t left, top, width, height, verb;
  // Separate from the chamber number because the two orders differ: chamber 1 is pointing, yet its
  // highlight is entry 1 and look, chamber 2, uses entry 0.
  size_t highlight;  // index into PlayScreen.aimHighlights
};
// Relative to the wheel's corner; the highlights are ordered look, pointer, take, hit, shoot.
constexpr Chamber kChambers[5] = {{54, 70, 22, 38, kVerbPointing, 1},
                                  {90, 111, 20, 26, kVerbLook, 0},
                                  {74, 49, 42, 34, kVerbTake, 2},
                                  {121, 90, 32, 32, kVerbHit, 3},
                                  {71, 80, 36, 23, kVerbShoot, 4}};

// k counts from 1, as the wheel's numbering does, since 0 means no chamber. The rectangle moves
// with the wheel's corner.
bool InChamber(int16_t k, int16_t wx, int16_t wy) {
  const Chamber& c = kChambers[k - 1];
  const int16_t x0 = int16_t(wx + c.left), y0 = int16_t(wy + c.top);
  return MouseInRect(x0, y0, int16_t(x0 + c.width), int16_t(y0 + c.height));
}

// The cursor set's picture of each chamber's highlight; the shoot one is the interface's.
const void* HighlightPicture(int16_t k) {
  switch (k) {
    case 1: return CursorSet.icon[1];  // STRZA: pointing
    case 2: return CursorSet.icon[4];  // LUPA: look
    case 3: return CursorSet.icon[2];  // REKA: take
    case 4: return CursorSet.icon[3];  // PIESC: hit
    default: return InterfacePictures.shootHover[0];
  }
}

// A missing picture counts as zero wide, so the placing sums below still work without one.
uint16_t PictureWidth(const void* p) { return p ? Le16(p) : 0; }
uint16_t PictureHeight(const void* p) { return p ? Le16(static_cast<const uint8_t*>(p) + 2) : 0; }

void OpenAimWheel() {
  AimWheelStateData& w = AimWheelState;
  PlayScreen.aimWheelOpen = 1;
  VerbState.verb = kVerbPointing;
  RefreshPointerCursor();
  PointerSprite.picture = InterfacePictures.pointer[0];
  const void* wheel = CursorSet.icon[0];
  const int32_t view = View();
  // The mouse is in scene coordinates, so the limits move with the view. With view 0 and a wheel
  // 200 wide, mouseX 50 gives -52, raised to 10, and mouseX 700 gives 598, cut to 430.
  const int32_t x = std::min<int32_t>(std::max<int32_t>(InputState.mouseX - 102, view + 10),
                                      view + 630 - PictureWidth(wheel));
  const int32_t y = std::min<int32_t>(std::max<int32_t>(InputState.mouseY - 97, 15),
                                      470 - PictureHeight(wheel));
  w.x = int16_t(x);
  w.y = int16_t(y);
  // A bit left from an earlier wheel would look like a press being released on the first step.
  w.pressed = 0;
  MoveSprite(PlayScreen.aimWheel, w.x, w.y, wheel, kKeepScale);
}

// The wheel is parked above the screen, not removed, so OpenAimWheel can show the same sprite
// again. Clearing aimWheelOpen also ends the chamber loop in StepAimWheel.
void ChooseFromWheel(int16_t verb) {
  MoveSprite(PlayScreen.aimWheel, AimWheelState.x, -200, CursorSet.icon[0], kKeepScale);
  PlayScreen.aimWheelOpen = 0;
  VerbState.verb = verb;
  VerbState.chosenVerb = verb;
  SetVerbName(verb);
  VerbState.exitName[0] = 0;
}

// A chamber is chosen on release, not on press. Holding the left button inside sets its bit and
// lights it; sliding off with the button still down clears both without choosing.
void StepAimWheel() {
  AimWheelStateData& w = AimWheelState;
  const bool down = (MouseButtons() & kLeftButton) != 0;
  for (int16_t k = 1; k <= 5 && PlayScreen.aimWheelOpen; ++k) {
    const Chamber& c = kChambers[k - 1];
    const uint8_t bit = uint8_t(1u << (k - 1));
    // The shoot chamber takes part only while the gun variable is exactly 1.
    const bool usable = k != 5 || ReadVariable(WellKnownVariables.gun) == 1;
    const bool inside = usable && InChamber(k, w.x, w.y);
    const uint16_t id = PlayScreen.aimHighlights[c.highlight];
    const int16_t x = int16_t(w.x + c.left), y = int16_t(w.y + c.top);
    if (down && inside) {
      if (!(w.pressed & bit)) {
        w.pressed |= bit;
        MoveSprite(id, x, y, HighlightPicture(k), kKeepScale);
      }
    } else if (w.pressed & bit) {
      w.pressed &= uint8_t(~bit);
      if (k == 5)
        HideSprite(id);
      else
        MoveSprite(id, x, -60, HighlightPicture(k), kKeepScale);
      // Inside can be true here only with the button up, because the branch above takes the case
      // of button down and inside.
      if (inside) ChooseFromWheel(c.verb);
    }
  }
}

void OpenVerbMenu() {
  VerbState.verb = kVerbPointing;
  const MenuPlace p = VerbMenuPlace(InputState.mouseX, InputState.mouseY, View(),
                                    ReadVariable(WellKnownVariables.gun), LanguageVersion);
  // The effect channels are paused just for the ShowVerbMenu call. The place is worked out first,
  // relative to the view.
  PauseEffectChannels();
  ShowVerbMenu(p.x, p.y);
  ResumeEffectChannels();
}

// ---------------------------------------------------------------- the inventory screen

constexpr uint32_t kSecondPictureBytes = kArenaHeroWorkOffset - kArenaSecondPictureOffset;
constexpr int16_t kGridLeft = 86, kGridTop = 174, kGridRight = 230, kGridBottom = 434;
// Both edges belong to the grid, hence the + 1: 145 by 261 pixels, which holds three columns of 48
// and five rows of 52.
constexpr int16_t kGridWidth = kGridRight - kGridLeft + 1, kGridHeight = kGridBottom - kGridTop + 1;
constexpr int16_t kIconDepth = 100, kShadowDepth = 10, kHighlightDepth = 10;
// An icon is a 4-byte header, width then height, followed by two bytes per pixel.
constexpr size_t kIconPixels = (kInventoryIconBytes - 4) / 2;

struct Placed {
  int16_t x, y;
};
// The highlights' shown and hidden places: up arrow, down arrow, options.
constexpr Placed kHighlightShown[3] = {{33, 252}, {33, 346}, {99, 66}};
// Hiding moves a highlight far down instead of removing it, so its sprite id stays good until the
// screen closes.
constexpr Placed kHighlightHidden[3] = {{33, 552}, {33, 500}, {33, 552}};

// The costume's pictures, each read into a buffer of its own.
struct InventoryPicturesData {
  // Each size is the 4-byte header plus two bytes per pixel: 8196 holds 4096 pixels and 51204
  // holds 25600.
  PictureSlots<4, 8196> arrows;    // up, down, then their lit forms
  PictureSlots<2, 51204> options;  // plain, lit
};
InventoryPicturesData InventoryPictures;

struct ScreenWork {
  // Points into the arena's second picture and is not owned. Shadows are drawn into it, so it
  // changes with every grid built.
  uint8_t* background = nullptr;
  // The grid's rectangle of the background as read, so that a rebuilt grid never dims
  // twice.
  std::array<uint16_t, size_t(kGridWidth) * kGridHeight> cleanGrid{};
  int16_t gridW = 0, gridH = 0;  // the part of the rectangle the background covers
  // Shadow sprites show these buffers directly, so a cell's buffer must stay untouched while its
  // sprite exists.
  alignas(4) std::array<std::array<uint8_t, kInventoryIconBytes>, kInventoryCells> shadows{};
  // During a slide, buffers 0 to 2 hold the shrinking row and 3 to 5 the growing one, so the two
  // rows never share a picture.
  alignas(4) std::array<std::array<uint8_t, kInventoryIconBytes>, 6> scaled{};
  bool scrolling = false;
};
ScreenWork Work;

uint8_t* Pixels(uint8_t* picture) { return picture + 4; }
uint16_t* Pixels16(uint8_t* picture) { return reinterpret_cast<uint16_t*>(picture + 4); }

// A file of the global archive into its buffer; its header must fit what it read.
void LoadScreenPicture(const char* name, uint8_t* buffer, uint32_t capacity) {
  const int32_t size = LoadArchivePicture(GameArchives.global, name, buffer, capacity);
  if (size >= 0) {
    CheckPictureHeader(name, buffer, size_t(size), PictureKind::Picture16);
  } else {
    // The archive layer gave up on it: an empty picture, never what the buffer held before.
    StoreLe16(buffer, 0);
    StoreLe16(buffer + 2, 0);
  }
}

// The picture opaque into another at (x, y), cut to the target.
void BlitInto(uint8_t* target, const uint8_t* picture, int32_t x, int32_t y) {
  // Cutting the left or top edge also moves the start within the source. A 20 by 20 picture at
  // (-5, 470) on a 640 by 480 target copies 15 by 10 pixels, starting at source column 5. An empty
  // picture copies nothing.
  const int32_t tw = Le16(target), th = Le16(target + 2);
  const int32_t w = Le16(picture), h = Le16(picture + 2);
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + w, tw), y1 = std::min(y + h, th);
  if (x1 <= x0 || y1 <= y0) return;
  BlitRect(int16_t(x0 - x), int16_t(y0 - y), int16_t(x1 - x0), int16_t(y1 - y0), uint16_t(w),
           reinterpret_cast<const uint16_t*>(picture + 4), int16_t(x0), int16_t(y0),
           uint16_t(tw), Pixels16(target));
}

void LoadScreenPictures() {
  // This variable picks which of two picture sets is read: non-zero takes the names ending in _M,
  // zero those in _C.
  const bool second = GetGameVariable("VOSKISWOJ") != 0;
  auto name = [second](const char* stem) { return std::string(stem) + (second ? "_M.BM" : "_C.BM"); };
  uint8_t* bg = GameArena.secondPicture;
  Work.background = bg;
  LoadScreenPicture(name("INV").c_str(), bg, kSecondPictureBytes);
  const char* arrows[4] = {"A_UP1", "A_DN1", "A_UP2", "A_DN2"};
  for (size_t i = 0; i < 4; ++i)
    LoadScreenPicture(name(arrows[i]).c_str(), InventoryPictures.arrows[i],
                      uint32_t(InventoryPictures.arrows.kBytes));
  LoadScreenPicture(name("OPT1").c_str(), InventoryPictures.options[0],
                    uint32_t(InventoryPictures.options.kBytes));
  LoadScreenPicture(name("OPT2").c_str(), InventoryPictures.options[1],
                    uint32_t(InventoryPictures.options.kBytes));
  // The plain arrows and options become part of the background, so only their lit forms need
  // sprites. The background must be loaded first, because BlitInto cuts to its size.
  BlitInto(bg, InventoryPictures.arrows[0], kHighlightShown[0].x, kHighlightShown[0].y);
  BlitInto(bg, InventoryPictures.arrows[1], kHighlightShown[1].x, kHighlightShown[1].y);
  BlitInto(bg, InventoryPictures.options[0], kHighlightShown[2].x, kHighlightShown[2].y);

  const int32_t w = Le16(bg), h = Le16(bg + 2);
  // A background 200 wide covers only 114 of the 145 grid columns. One that failed to load has
  // size 0, which clamps to 0 and turns off both the saving and the restoring of the grid.
  Work.gridW = int16_t(std::clamp<int32_t>(w - kGridLeft, 0, kGridWidth));
  Work.gridH = int16_t(std::clamp<int32_t>(h - kGridTop, 0, kGridHeight));
  if (Work.gridW > 0 && Work.gridH > 0)
    BlitRect(kGridLeft, kGridTop, Work.gridW, Work.gridH, uint16_t(w), Pixels16(bg), 0, 0,
             uint16_t(kGridWidth), Work.cleanGrid.data());
}

// Must run before cells are placed again, since MakeCellShadow darkens the background in place and
// a second pass would halve the brightness once more.
void RestoreCleanGrid() {
  uint8_t* bg = Work.background;
  if (Work.gridW <= 0 || Work.gridH <= 0) return;
  BlitRect(0, 0, Work.gridW, Work.gridH, uint16_t(kGridWidth), Work.cleanGrid.data(), kGridLeft,
           kGridTop, Le16(bg), Pixels16(bg));
}

// Guards every fixed icon buffer: an icon that passes fits in kInventoryIconBytes with its header.
// Callers test this before copying or shading pixels.
bool IconUsable(const uint8_t* icon) {
  const size_t w = Le16(icon), h = Le16(icon + 2);
  return w > 0 && h > 0 && w * h <= kIconPixels;
}

// The icon's shadow: the background under it, for each non-zero icon pixel, darkened and
// drawn back into the background (inside the grid only).
void MakeCellShadow(const uint8_t* icon, int32_t x, int32_t y, uint8_t* out) {
  uint8_t* bg = Work.background;
  const int32_t bw = Le16(bg), bh = Le16(bg + 2);
  const int32_t w = Le16(icon), h = Le16(icon + 2);
  // The shadow takes the icon's size, so the caller must have passed the icon through IconUsable
  // for it to fit in out.
  StoreLe16(out, uint16_t(w));
  StoreLe16(out + 2, uint16_t(h));
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const size_t i = size_t(r) * size_t(w) + size_t(c);
      const int32_t sx = x + c, sy = y + r;
      uint16_t v = 0;
      // Zero is the icon's see-through pixel and stays zero in the shadow. The tests against bw
      // and bh keep writes inside a background smaller than the grid.
      if (Le16(icon + 4 + 2 * i) != 0 && sx >= kGridLeft && sx <= kGridRight && sy >= kGridTop &&
          sy <= kGridBottom && sx < bw && sy < bh) {
        uint8_t* p = Pixels(bg) + 2 * (size_t(sy) * size_t(bw) + size_t(sx));
        // Halfway to black. The same value goes to the background and to the shadow sprite, which
        // can then move by itself during a slide.
        v = BlendRGB565(Le16(p), 0, 0.5f);
        StoreLe16(p, v);
      }
      StoreLe16(out + 4 + 2 * i, v);
    }
}

uint16_t AddGridObject(const void* picture, int16_t depth) {
  return AddSprite(picture, depth, kKeepScale, kGridLeft, kGridTop, kGridRight, kGridBottom, 0);
}

// The first centre is the grid's corner plus half a cell: 86 + 24 and 174 + 26. With three
// columns, cell 7 is column 1, row 2, giving (158, 304).
Placed CellCentre(int16_t cell) {
  return {int16_t(110 + 48 * (cell % kInventoryColumns)),
          int16_t(200 + 52 * (cell / kInventoryColumns))};
}

void PlaceCell(int16_t cell) {
  InventoryScreenObjectsData& o = InventoryScreenObjects;
  const int16_t s = InventoryCellSlot(cell, InventoryScreenState.page);
  // Set to -1 before the checks, so each early return leaves the cell marked empty. Sprite ids are
  // overwritten further down, so the old ones must already have been removed or they would be
  // lost.
  o.slot[size_t(cell)] = -1;
  if (s < 0 || size_t(s) >= kInventorySlotCount || !InventorySlots[size_t(s)].occupied) return;
  const uint8_t* icon = InventorySlots[size_t(s)].icon.data();
  if (!IconUsable(icon)) return;
  const Placed c = CellCentre(cell);
  const int16_t x = int16_t(c.x - Le16(icon) / 2), y = int16_t(c.y - Le16(icon + 2) / 2);
  uint8_t* shadow = Work.shadows[size_t(cell)].data();
  MakeCellShadow(icon, x + 3, y + 3, shadow);
  o.shadow[size_t(cell)] = AddGridObject(shadow, kShadowDepth);
  MoveSprite(o.shadow[size_t(cell)], int16_t(x + 3), int16_t(y + 3), shadow, kKeepScale);
  o.icon[size_t(cell)] = AddGridObject(icon, kIconDepth);
  MoveSprite(o.icon[size_t(cell)], x, y, icon, kKeepScale);
  // Written last, once both sprites exist. SlideOneRow relies on this: a non-zero icon id means
  // the slot index is valid.
  o.slot[size_t(cell)] = s;
}

void RemoveCellObjects(int16_t cell) {
  InventoryScreenObjectsData& o = InventoryScreenObjects;
  RemoveSprite(o.icon[size_t(cell)]);
  RemoveSprite(o.shadow[size_t(cell)]);
  o.icon[size_t(cell)] = o.shadow[size_t(cell)] = 0;
  o.slot[size_t(cell)] = -1;
}

void RemoveGrid() {
  for (int16_t cell = 0; cell < kInventoryCells; ++cell) RemoveCellObjects(cell);
}

// The grid of the current page from the clean background; the screen shows it at once.
void BuildGrid() {
  RestoreCleanGrid();
  for (int16_t cell = 0; cell < kInventoryCells; ++cell) PlaceCell(cell);
}

void RebuildGrid() {
  RemoveGrid();
  BuildGrid();
  RedrawAllSprites(0);
}

// Blocks until the caption is gone. Callers use it before they change a slot or leave the screen,
// as the caption belongs to the slot under the pointer.
void ShrinkCaptionAway() {
  while (CaptionState.state != 0) {
    FadeOutCaption();
    Delay(1);
    if (ProcessMessages()) break;
  }
  if (CaptionState.state != 0) {  // the program is ending: no more fading
    CaptionState.level = 0;
    FadeOutCaption();
  }
}

// The icon shrunk by f (at most 1) into a scaled buffer and shown centred on (cx, cy).
void ShowScaled(uint16_t id, const uint8_t* icon, float f, int32_t cx, int32_t cy, uint8_t* buf) {
  const uint16_t w = Le16(icon), h = Le16(icon + 2);
  const SpriteStep s = ScaleToStep(w, h, f);
  // Sizes above the original are refused because buf is only as large as an icon. A size of zero,
  // as at the start of a growing row, hides the sprite.
  if (!IconUsable(icon) || s.Width <= 0 || s.Height <= 0 || s.Width > w || s.Height > h) {
    HideSprite(id);
    return;
  }
  StoreLe16(buf, uint16_t(s.Width));
  StoreLe16(buf + 2, uint16_t(s.Height));
  Downscale16(s.Width, s.Height, s.StepFrac, s.StepInt, icon, Pixels16(buf));
  MoveSprite(id, int16_t(cx - s.Width / 2), int16_t(cy - s.Height / 2), buf, kKeepScale);
}

// One row's slide: dir +1 moves the rows up (the page grows), -1 down.
void SlideOneRow(int16_t dir) {
  InventoryScreenObjectsData& o = InventoryScreenObjects;
  const int16_t page = InventoryScreenState.page;
  const int16_t leaving = dir > 0 ? 0 : int16_t(kInventoryRows - 1);
  // With five rows, page 2 moving up brings in row 7, slots 21 to 23; moving down brings in row 1.
  // The page itself must not change until the slide is over.
  const int16_t enteringRow = dir > 0 ? int16_t(page + kInventoryRows) : int16_t(page - 1);
  std::array<uint16_t, 3> entering{};
  std::array<const uint8_t*, 3> enteringIcon{};
  for (int16_t c = 0; c < kInventoryColumns; ++c) {
    const int32_t s = c + enteringRow * kInventoryColumns;
    if (s < 0 || size_t(s) >= kInventorySlotCount || !InventorySlots[size_t(s)].occupied) continue;
    const uint8_t* icon = InventorySlots[size_t(s)].icon.data();
    if (!IconUsable(icon)) continue;
    enteringIcon[size_t(c)] = icon;
    entering[size_t(c)] = AddGridObject(icon, kIconDepth);
  }
  // The leaving icons shrink but their shadows have no scaled form, so those are hidden first.
  for (int16_t c = 0; c < kInventoryColumns; ++c)
    HideSprite(o.shadow[size_t(leaving * kInventoryColumns + c)]);
  const int32_t enterFrom = dir > 0 ? kGridBottom + 26 : kGridTop - 26;
  // Eight steps, the last at 49 pixels. Rows lie 52 apart, so the caller's rebuild covers the
  // final 3 pixels. The outer rows move at half speed while they scale, from 1 down to about 0.04
  // or from 0 up to about 0.96.
  for (int32_t d = 0; d <= 49; d += 7) {
    for (int16_t cell = 0; cell < kInventoryCells; ++cell) {
      if (o.icon[size_t(cell)] == 0) continue;
      const int16_t row = int16_t(cell / kInventoryColumns), col = int16_t(cell % kInventoryColumns);
      const Placed c = CellCentre(cell);
      const uint8_t* icon = InventorySlots[size_t(o.slot[size_t(cell)])].icon.data();
      if (row == leaving) {
        ShowScaled(o.icon[size_t(cell)], icon, 1.0f - float(d) / 51.0f, c.x,
                   c.y - dir * (d / 2), Work.scaled[size_t(col)].data());
        continue;
      }
      const int16_t x = int16_t(c.x - Le16(icon) / 2);
      const int16_t y = int16_t(c.y - Le16(icon + 2) / 2 - dir * d);
      MoveSprite(o.shadow[size_t(cell)], int16_t(x + 3), int16_t(y + 3),
                 Work.shadows[size_t(cell)].data(), kKeepScale);
      MoveSprite(o.icon[size_t(cell)], x, y, icon, kKeepScale);
    }
    for (int16_t c = 0; c < kInventoryColumns; ++c)
      if (entering[size_t(c)] != 0)
        ShowScaled(entering[size_t(c)], enteringIcon[size_t(c)], float(d) / 51.0f,
                   CellCentre(c).x, enterFrom - dir * (d / 2), Work.scaled[size_t(3 + c)].data());
    Delay(10);
  }
  // These sprites served only the slide; the caller's BuildGrid makes the lasting ones for the new
  // page.
  for (uint16_t id : entering) RemoveSprite(id);
}

// Rows asked (negative: up); End and Home jump. Only while the screen may scroll.
void Scroll(int16_t rows, bool slide) {
  const int16_t dir = rows > 0 ? 1 : -1;
  int16_t& page = InventoryScreenState.page;
  for (int16_t i = 0; i < std::abs(rows); ++i) {
    // Checked before each row, so a jump of four rows made two rows from the end moves two and
    // stops.
    if (dir > 0 ? page >= kInventoryLastPage : page <= 0) break;
    if (slide) SlideOneRow(dir);
    RemoveGrid();
    page = int16_t(page + dir);
    BuildGrid();
    RedrawAllSprites(0);
  }
  // Jumps of several rows do not slide, so this wait keeps a held page key from racing.
  if (std::abs(rows) > 1) Delay(15);
}

void JumpToPage(int16_t target) {
  int16_t& page = InventoryScreenState.page;
  if (page == target) return;
  RemoveGrid();
  page = target;
  BuildGrid();
  RedrawAllSprites(0);
}

void ShowHighlight(size_t k, bool shown) {
  const Placed p = shown ? kHighlightShown[k] : kHighlightHidden[k];
  const void* picture = k < 2 ? InventoryPictures.arrows[2 + k] : InventoryPictures.options[1];
  MoveSprite(InventoryScreenObjects.highlight[k], p.x, p.y, picture, kKeepScale);
}

// The picture is copied into VerbState, so the item in hand survives when its slot is emptied or
// filled again. The pixel count is capped in case the header claims more than an icon holds.
void HoldItem(const InventorySlot& slot) {
  const size_t n = size_t(Le16(slot.icon.data())) * Le16(slot.icon.data() + 2);
  VerbState.heldPicture.fill(0);
  std::memcpy(VerbState.heldPicture.data(), slot.icon.data(), 4 + 2 * std::min(n, kIconPixels));
  VerbState.heldIcon = VerbState.heldPicture.data();
  CopyText(VerbState.heldName, slot.itemName);
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
}

// The verb is left alone: each caller sets the one it wants.
void DropHeldItem() {
  VerbState.held = 0;
  VerbState.heldName[0] = 0;
}

// Keeps the press that opened or closed the screen from acting again in whatever comes next. Gives
// up early when WaitMessages reports true.
void WaitForRelease() {
  while (IsKeyDown(kKeyF1) || (MouseButtons() & kAnyButton))
    if (WaitMessages()) return;
}

// What the pass found to do.
enum class PassEnd { Next, Close };

PassEnd ServeCell(int16_t cell, int16_t& captionCell) {
  InventoryScreenObjectsData& o = InventoryScreenObjects;
  const int16_t slot = cell >= 0 ? o.slot[size_t(cell)] : int16_t(-1);
  // ClickArmed makes one press count once: it is cleared on use and set again by the main loop
  // only when the left button is up.
  const bool click = (MouseButtons() & kLeftButton) && ClickArmed;
  if (cell >= 0 && slot >= 0) {
    PointerIdle = 0;
    InventorySlot& item = InventorySlots[size_t(slot)];
    // On moving to another item the old caption fades first, over as many passes as it needs; the
    // new one is created only when its state is back to 0.
    if (CaptionState.state != 0 && cell != captionCell) {
      FadeOutCaption();
    } else if (CaptionState.state == 0) {
      char name[kInterfaceTextSize] = {};
      GetElementName(item.itemName, name, sizeof name);
      CaptionState.slotUnderPointer = slot;
      CreateCaption(400, name);
      captionCell = cell;
    }
    if (CaptionState.growing) FadeInCaption();
    if (!click) return PassEnd::Next;
    ShrinkCaptionAway();
    ClickArmed = 0;
    if (VerbState.held) {
      // Room for two names, the dash and the terminator. The held name comes first, so A used on B
      // looks for "A-B", not "B-A". Without such a macro the item stays in hand and the screen
      // stays open.
      char macro[2 * kItemNameSize + 2] = {};
      CopyText(macro, VerbState.heldName);
      AppendText(macro, "-");
      AppendText(macro, item.itemName);
      if (!StartEventMacro(macro)) return PassEnd::Next;
      VerbState.verb = kVerbTake;
      DropHeldItem();
      return PassEnd::Close;
    }
    // The copy is made before the slot is given up, and the rebuild then drops the cell's sprites.
    HoldItem(item);
    item.occupied = 0;
    RebuildGrid();
    return PassEnd::Next;
  }
  if (cell >= 0 && VerbState.held && click) {
    ShrinkCaptionAway();
    ClickArmed = 0;
    // An empty cell has -1 in o.slot, so the slot to fill is worked out again from the cell and
    // page.
    const int16_t s = InventoryCellSlot(cell, InventoryScreenState.page);
    if (s >= 0 && size_t(s) < kInventorySlotCount) {
      InventorySlot& item = InventorySlots[size_t(s)];
      item.icon.fill(0);
      const auto* held = static_cast<const uint8_t*>(VerbState.heldIcon);
      if (held && IconUsable(held))
        std::memcpy(item.icon.data(), held, 4 + 2 * size_t(Le16(held)) * Le16(held + 2));
      CopyText(item.itemName, VerbState.heldName);
      item.occupied = 1;
      DropHeldItem();
      VerbState.verb = kVerbTake;
      RebuildGrid();
    }
    return PassEnd::Next;
  }
  PointerIdle = 1;
  return PassEnd::Next;
}

void RunInventoryScreen() {
  InventoryScreenObjectsData& o = InventoryScreenObjects;
  // 1. What closing gives back.
  const int32_t view = SceneView.scrollPosition.load();
  const int32_t present = DisplayState.ViewX.load();
  const int16_t chosen = VerbState.chosenVerb;
  const uint8_t macrosPaused = PlayState.macrosPaused;
  const int32_t soften = ScreenObjectList.SoftenSpriteEdges;
  ScreenObjectList.SoftenSpriteEdges = 0;
  GameClock.busyPointerFrame = 0;
  ShrinkCaptionAway();
  GameClock.scrolled = 0;
  PlayState.scrollRequest = 0;
  // Stays 0 while backgrounds and sprites are exchanged, and returns to 1 once the grid is
  // complete.
  ScreenObjectList.ScreenReady = 0;
  PlayState.macrosPaused = 1;
  PauseEffectChannels();

  // 2, 3. The screen over the frozen scene.
  LoadScreenPictures();
  // From scene to screen coordinates, because the view becomes 0: with the view at 200, a mouse at
  // 450 becomes 250.
  InputState.mouseX = InputState.mouseX - present;
  DisplayState.ViewX = 0;
  SceneView.scrollPosition = 0;
  DrawPicture16(0, 0, Work.background);
  const void* screenBackground = ScreenObjectList.ScreenBackground;
  const void* compositionBackground = ScreenObjectList.CompositionBackground;
  ScreenObjectList.ScreenBackground = Work.background;
  ScreenObjectList.CompositionBackground = Work.background;
  // Comes before the screen adds its own sprites, and closing removes those before
  // RestoreSceneSprites, so the two sets stay apart.
  HideSceneSprites();

  // 4. The second section shows on a page of its own and does not scroll.
  const bool secondSection = GetGameVariable("MARZECZY") == 0;
  const int16_t page = InventoryScreenState.page;
  // The player's page is kept in a local and put back on closing, so this section does not disturb
  // the place in the first.
  if (secondSection) InventoryScreenState.page = kInventorySecondSectionPage;
  const bool scrollAllowed = !secondSection;

  // 5.
  o.open = 1;
  for (size_t k = 0; k < 3; ++k) {
    o.highlight[k] = AddSprite(nullptr, kHighlightDepth, kKeepScale, 0, 0, kSceneWidth,
                               kBackBufferHeight, 0);
    ShowHighlight(k, false);
  }
  BuildGrid();

  // 6.
  ScreenObjectList.ScreenReady = 1;
  PlayState.menuOpen = 1;
  VerbState.pointerEnabled = 1;
  if (!VerbState.held) VerbState.verb = kVerbTake;
  // A button still down from before must be seen up before it can click on an item.
  ClickArmed = 0;
  WaitForRelease();

  // 7. The passes.
  int16_t captionCell = -1;
  bool upHeld = false, downHeld = false, optionsHeld = false;
  for (;;) {
    MarkTime();
    UpdateGameMousePoint();
    const int32_t mx = InputState.mouseX, my = InputState.mouseY;
    const int16_t cell = InventoryCellAt(mx, my);
    if (!VerbState.held) VerbState.verb = cell >= 0 ? kVerbTake : kVerbPointing;
    if (ServeCell(cell, captionCell) == PassEnd::Close) break;
    if (!(MouseButtons() & kLeftButton)) ClickArmed = 1;
    AnimateCursor();

    const bool left = (MouseButtons() & kLeftButton) != 0;
    int16_t rows = 0;
    bool slide = false;
    int16_t jump = -1;
    // Later tests override earlier ones, so with several keys down the last match wins, and a jump
    // beats any rows. The on-screen arrows come after the keys and repeat on every pass while
    // held.
    if (KeyPressed(kKeyDown)) rows = 1, slide = true;
    if (KeyPressed(kKeyUp)) rows = -1, slide = true;
    if (KeyPressed(kKeyPageDown)) rows = 4;
    if (KeyPressed(kKeyPageUp)) rows = -4;
    if (KeyPressed(kKeyEnd)) jump = kInventoryLastPage;
    if (KeyPressed(kKeyHome)) jump = 0;
    const bool onUp = left && MouseInRect(33, 252, 73, 292);
    const bool onDown = left && MouseInRect(33, 346, 73, 386);
    if (onUp != upHeld) ShowHighlight(0, onUp);
    if (onDown != downHeld) ShowHighlight(1, onDown);
    upHeld = onUp;
    downHeld = onDown;
    if (onUp) rows = -1, slide = true;
    if (onDown) rows = 1, slide = true;
    if (scrollAllowed) {
      if (jump >= 0)
        JumpToPage(jump);
      else if (rows != 0)
        Scroll(rows, slide);
    }

    const bool onOptions = MouseInRect(99, 66, 251, 138);
    const bool optionsNow = left && onOptions;
    if (optionsNow != optionsHeld) ShowHighlight(2, optionsNow);
    // Options works on release over the button, after a press seen in an earlier pass. Only a
    // request is left here, so the pause menu opens after this screen has closed.
    if (optionsHeld && !left && onOptions) {
      PlayState.pauseMenuRequest = 1;
      break;
    }
    optionsHeld = optionsNow;

    if (ProcessMessages()) break;
    WaitSinceMark(5);
    const uint32_t b = MouseButtons();
    // Besides the keys and the other two buttons, a left press at x 241 or beyond, to the right of
    // the grid, closes the screen.
    if (IsKeyDown(kKeyF1) || (b & (kMiddleButton | kRightButton)) || IsKeyDown(kKeyEsc) ||
        ((b & kLeftButton) && InputState.mouseX >= 241))
      break;
  }

  // 8. Closing.
  ShrinkCaptionAway();
  for (uint16_t& id : o.highlight) {
    RemoveSprite(id);
    id = 0;
  }
  RemoveGrid();
  o.open = 0;
  VerbState.pointerEnabled = 0;
  PlayState.menuOpen = 0;
  if (secondSection) InventoryScreenState.page = page;
  // The scene's backgrounds must be back before RedrawAllSprites below, which would otherwise draw
  // the scene over the inventory picture.
  ScreenObjectList.ScreenBackground = screenBackground;
  ScreenObjectList.CompositionBackground = compositionBackground;
  RestoreSceneSprites();
  SceneView.scrollPosition = uint16_t(view);
  DisplayState.ViewX = present;
  RedrawAllSprites(0);
  WaitForRelease();
  ScreenObjectList.ScreenReady = 1;
  // With nothing in hand the verb from before the screen returns, except take, which becomes
  // pointing. A held item keeps its own verb.
  if (!VerbState.held) {
    const int16_t back = chosen == kVerbTake ? kVerbPointing : chosen;
    VerbState.verb = back;
    VerbState.chosenVerb = back;
  }
  SetVerbName(VerbState.verb);
  // From the window's own x: a move during the wait above already added the offset.
  InputState.mouseX = int32_t(InputState.rawX) + present;
  ResumeEffectChannels();
  ScreenObjectList.SoftenSpriteEdges = soften;
  // Back to the value found on entry rather than 0, so a pause that was already in force
  // continues.
  PlayState.macrosPaused = macrosPaused;
}

}  // namespace

// ---------------------------------------------------------------- entry points

int16_t AimChamberAt(int16_t wheelX, int16_t wheelY) {
  // Chambers overlap, and the lowest number wins: the point (73, 90) from the corner lies in both
  // pointing and shoot, and gives 1.
  for (int16_t k = 1; k <= 5; ++k) {
    if (k == 5 && ReadVariable(WellKnownVariables.gun) != 1) continue;
    if (InChamber(k, wheelX, wheelY)) return k;
  }
  return 0;
}

MenuPlace VerbMenuPlace(int32_t mouseX, int32_t mouseY, int32_t view, int16_t gun,
                        char language) {
  // The result is relative to the view. With mouse (300, 400) and view 0, language D gives x 173
  // and the others 221; y starts at 337 and is cut to 285 with the gun or 312 without.
  const int32_t width = language == 'D' ? 240 : 145;
  const int32_t x = std::min<int32_t>(std::max<int32_t>(mouseX - 7 - width / 2 - view, 10),
                                      630 - width);
  const int32_t y = std::min<int32_t>(std::max<int32_t>(mouseY - 63, 15),
                                      gun == 1 ? 470 - 185 : 470 - 158);
  return {int16_t(x), int16_t(y)};
}

int16_t InventoryCellAt(int32_t x, int32_t y) {
  const int32_t dx = x - kGridLeft, dy = y - kGridTop;
  // Tested before dividing, because -10 / 48 is 0 and would count as the first column. For (182,
  // 278), dx 96 and dy 104 give column 2, row 2: cell 8 with three columns.
  if (dx < 1 || dy < 1) return -1;
  const int32_t column = dx / 48, row = dy / 52;
  if (column > 2 || row > 4) return -1;
  return int16_t(column + row * kInventoryColumns);
}

void ServeRightButton() {
  const bool rightDown = (MouseButtons() & kRightButton) != 0;
  if (!rightDown) GameLoopState.rightSeenUp = 1;
  // The button must have been seen up before it may open anything. With an item in hand it is left
  // to ServeInventoryScreen, which opens the inventory instead.
  if (rightDown && GameLoopState.rightSeenUp && !PlayScreen.aimWheelOpen && !VerbState.held &&
      !TalkingHeadShows() && !PlayState.noSaveScene && VerbState.pointerEnabled) {
    if (Options.BulletOnOff == 0)
      OpenVerbMenu();
    else
      OpenAimWheel();
  }
  // Also runs in the call that opened the wheel, so a left button already down lights a chamber at
  // once.
  if (PlayScreen.aimWheelOpen) StepAimWheel();
}

void ServeInventoryScreen() {
  if (PlayScreen.aimWheelOpen || TalkingHeadShows() ||
      ReadVariable(WellKnownVariables.menu) == 0 || !VerbState.pointerEnabled ||
      GameClock.scrolled.load() != 0 || CaptionState.state != 0 || AnyMacroTakeFlagSet() ||
      !GameArena.secondPicture)
    return;
  const uint32_t b = MouseButtons();
  // The right button counts only with an item in hand; otherwise it belongs to the verb menu or
  // wheel.
  if (!((b & kMiddleButton) || ((b & kRightButton) && VerbState.held) || KeyPressed(kKeyF1)))
    return;
  RunInventoryScreen();
}
