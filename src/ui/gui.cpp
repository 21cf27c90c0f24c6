// The window and control toolkit. Every window is a panel object over its own picture, and
// every control a panel over a rectangle of that picture (a slider's knob shows a picture of
// its own). Pictures are composed only from objects of depth 1,000 and less, so a window
// shows the darkened scene beneath it, never another window.
#include "ui/gui.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "graphics/tables.h"
#include "platform/trace.h"
#include "script/gamerun.h"
#include "shell/bytes.h"
#include "shell/input.h"
#include "shell/names.h"

std::array<GuiWindow, kMaxGuiWindows> GuiWindows;
GuiStateData GuiState;

namespace {

constexpr int16_t kSceneDepthLimit = 1000;
constexpr uint8_t kEnter = 13, kBackspace = 8, kEscScan = 1;
constexpr int16_t kShadowLevel1 = 10, kShadowLevel2 = 6, kBackdropLevel = 16;
const char kCancelled[] = "/0";

GuiWindow* Window(uint16_t n) {
  return n >= 1 && n <= GuiState.windowCount ? &GuiWindows[n - 1u] : nullptr;
}
GuiControl* Control(GuiWindow& win, uint16_t i) {
  return i >= 1 && i <= win.controlCount ? &win.controls[i - 1u] : nullptr;
}

uint16_t Even(uint16_t v) { return v & 1 ? uint16_t(v + 1) : v; }
uint16_t LineHeight(uint16_t font) { return font == 0 ? 22 : 14; }

uint16_t TextWidth(uint16_t font, const char* text) {
  return PrintFontTextWidth(int16_t(font), nullptr, "%s", text ? text : "");
}

bool Begins(const char* text, const char* prefix) {
  return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The rectangle (x, y, w, h) of the window picture cut to it; false when nothing is left.
bool ClipToPicture(const GuiWindow& win, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + w, int32_t(win.w)), y1 = std::min(y + h, int32_t(win.h));
  if (x1 <= x0 || y1 <= y0 || !win.picture) return false;
  x = x0, y = y0, w = x1 - x0, h = y1 - y0;
  return true;
}

// The scene under a rectangle of the window into the same place of its picture.
void ComposeScene(const GuiWindow& win, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!ClipToPicture(win, x, y, w, h)) return;
  RedrawArea(int16_t(win.x + x), int16_t(win.y + y), int16_t(w), int16_t(h), kSceneDepthLimit,
             int16_t(x), int16_t(y), win.w, win.picture, 0);
}

void Darken(const GuiWindow& win, int32_t x, int32_t y, int32_t w, int32_t h, int16_t level) {
  if (!ClipToPicture(win, x, y, w, h)) return;
  ShadeRect(int16_t(x), int16_t(y), int16_t(w), int16_t(h), level, win.w, win.picture,
            int16_t(x), int16_t(y), win.w, win.picture);
}

void TintArea(const GuiWindow& win, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!win.tintFlag || !ClipToPicture(win, x, y, w, h)) return;
  TintRect(win.tintColour, int16_t(win.tintLevel), int16_t(w), int16_t(h), win.w,
           win.picture + size_t(y) * win.w + size_t(x));
}

// Texts go in as arguments of "%s": a "%" in them is shown, never read as a conversion.
void Text(const GuiWindow& win, int32_t x, int32_t y, uint16_t c1, uint16_t c2, uint16_t font,
          const char* text) {
  if (!win.picture) return;
  PrintFontText(int16_t(x), int16_t(y), c1, c2, win.w, int16_t(font), win.picture, win.h,
                nullptr, "%s", text ? text : "");
}
void TextShadow(const GuiWindow& win, int32_t x, int32_t y, uint16_t font, const char* text) {
  if (!win.picture) return;
  PrintFontTextShaded(int16_t(x), int16_t(y), kShadowLevel1, kShadowLevel2, win.w, int16_t(font),
                      win.picture, win.h, nullptr, "%s", text ? text : "");
}

// Shows an object at its place with the drawing flag up, so the timer ticks keep off.
void ShowPanel(uint16_t object, int32_t x, int32_t y) {
  GuiState.drawingFlag = 1;
  MovePanel(object, int16_t(x), int16_t(y));
  GuiState.drawingFlag = 0;
}
void ShowControl(const GuiWindow& win, const GuiControl& c) {
  ShowPanel(c.object, win.x + c.x, win.y + c.y);
}
bool Hidden(uint16_t object) {
  const int16_t i = FindSprite(object);
  return i >= 0 && ScreenObjectList.Objects[size_t(i)].Shown == 0;
}

// A new control record of the window, or null when it holds 50.
GuiControl* NewControl(uint16_t window, GuiWindow& win, uint16_t& index) {
  if (win.controlCount >= kMaxGuiControls) return nullptr;
  index = uint16_t(win.controlCount + 1);
  GuiControl& c = win.controls[index - 1u];
  c = GuiControl{};
  c.id = uint16_t(1000 + 50 * window + index);
  return &c;
}

// Buttons, toggles and the edit line show a rectangle of the window picture, so it must
// lie inside the picture: a control reaching past its window (a choice window narrower
// than its Exit button puts it at x -1) is cut to it, and one wholly outside is not added.
bool PlaceRectControl(GuiWindow& win, GuiControl& c, int16_t x, int16_t y, uint16_t w,
                      uint16_t h) {
  int32_t cx = x, cy = y, cw = Even(w), ch = h;
  if (!ClipToPicture(win, cx, cy, cw, ch)) return false;
  c.x = int16_t(cx), c.y = int16_t(cy);
  c.w = uint16_t(cw), c.h = uint16_t(ch);
  c.pixels = win.picture + size_t(cy) * win.w + size_t(cx);
  return true;
}

void AddRectControl(uint16_t window, GuiWindow& win, uint16_t index, GuiControl& c) {
  ++win.controlCount;
  DrawControl(window, index, c.state, c.align);
  c.object = AddPanel(c.pixels, int16_t(c.id), int16_t(c.w), int16_t(c.h), win.w);
}

// The picture of a loaded Picture16 slot, or null when its header asks for more than the
// slot holds.
template <size_t N, size_t B>
const uint8_t* SlotPicture(const PictureSlots<N, B>& slots) {
  const uint8_t* p = slots[0];
  const uint64_t need = 4 + uint64_t(Le16(p)) * Le16(p + 2) * 2;
  return need <= B ? p : nullptr;
}

// Sizes of the lines of a message text, split at "|" (its first character never splits).
struct Lines {
  std::array<std::array<char, kGuiMessageLineChars + 1>, kGuiMessageLines> text{};
  size_t count = 0;
  size_t longest = 0;  // the line with the most characters, the first of equal ones
};
Lines SplitLines(const char* s) {
  Lines lines;
  const std::string_view all(s ? s : "");
  size_t start = 0, mostChars = 0;
  while (lines.count < kGuiMessageLines) {
    size_t bar = all.find('|', start == 0 ? 1 : start);
    if (bar == std::string_view::npos) bar = all.size();
    const std::string_view line = all.substr(start, std::min(bar - start, kGuiMessageLineChars));
    auto& out = lines.text[lines.count];
    std::memcpy(out.data(), line.data(), line.size());
    out[line.size()] = 0;
    if (lines.count == 0 || line.size() > mostChars) lines.longest = lines.count, mostChars = line.size();
    ++lines.count;
    if (bar >= all.size()) break;
    start = bar + 1;
  }
  return lines;
}

void LiveSliderEffect(uint16_t window, const GuiControl& c) {
  const int32_t value = c.w;
  if (ResultIs(window, c.name, "MusicVol")) {
    if (!GuiState.musicOff) SetChannelVolume64(kMusicChannel, value);
    return;
  }
  const bool sfx = ResultIs(window, c.name, "SFXVol") != 0;
  if (!sfx && !ResultIs(window, c.name, "TalkVol")) return;
  if (IsChannelPlaying(1) || IsChannelPlaying(2)) {
    SetChannelVolume64(1, value);
    SetChannelVolume64(2, value);
    return;
  }
  const uint8_t* bytes = sfx ? TestSounds.sfx : TestSounds.talk;
  const uint32_t size = sfx ? TestSounds.sfxBytes : TestSounds.talkBytes;
  if (!bytes || size < 12 || Le32(bytes) > size - 12) return;
  SoundRecord record;
  record.length = Le32(bytes);
  record.loopStart = Le32(bytes + 4);
  record.loopLength = Le32(bytes + 8);
  record.samples = bytes + 12;
  PlaySoundRecord(1, record, value);
  PlaySoundRecord(2, record, value);
}

// One newly typed character into the window's edit line.
void TypeIntoEditLine(uint16_t window, GuiWindow& win, uint8_t c) {
  GuiControl* line = nullptr;
  uint16_t index = 0;
  for (uint16_t i = 1; i <= win.controlCount; ++i)
    if (win.controls[i - 1u].kind == kGuiEditLine) {
      line = &win.controls[i - 1u], index = i;
      break;
    }
  if (!line) return;
  const size_t length = std::strlen(line->caption);
  if (c == kBackspace) {
    if (length == 0) return;
    line->caption[length - 1] = 0;
  } else if (c >= 32 && IsValidSaveNameCharacter(c) && length + 1 < kGuiCaptionSize) {
    line->caption[length] = char(c);
    line->caption[length + 1] = 0;
  } else {
    return;
  }
  DrawControl(window, index, line->state, line->align);
  ShowControl(win, *line);
}

int32_t Yield() { return GuiState.yield ? GuiState.yield() : 1; }
bool LeftHeld() { return (MouseButtons() & 1) != 0; }

// The painters' shared walk: border + 1 rings, each pixel darkened once.
void PaintFrame(int32_t w, int32_t h, int32_t border, int32_t pitch, uint16_t* buffer,
                int16_t corner, int16_t light, int16_t dark, int16_t fill, bool filled) {
  if (!buffer || w <= 0 || h <= 0) return;
  auto shade = [&](int32_t x, int32_t y, int16_t level) {
    // Level 0 leaves the pixel as it is (the shade tables would lift a blue of 0).
    if (level == 0 || x < 0 || y < 0 || x >= w || y >= h) return;
    uint16_t& p = buffer[size_t(y) * size_t(pitch) + size_t(x)];
    p = ShadeColour(p, level);
  };
  auto row = [&](int32_t x, int32_t y, int32_t length, int16_t level) {
    for (int32_t i = 0; i < length; ++i) shade(x + i, y, level);
  };
  auto column = [&](int32_t x, int32_t y, int32_t length, int16_t level) {
    for (int32_t i = 0; i < length; ++i) shade(x, y + i, level);
  };
  for (int32_t k = 0; k <= border; ++k) {
    // Once the rings have met a length would be negative: that ring and the ones inside it
    // are not painted, so no pixel is darkened twice.
    const int32_t across = w - 2 * k - 1, down = h - 2 - 2 * k;
    if (across < 0 || down < 0) break;
    shade(w - 1 - k, k, corner);
    shade(k, h - 1 - k, corner);
    row(k, k, across, light);
    column(k, k + 1, down, light);
    column(w - 1 - k, k + 1, down, dark);
    row(k + 1, h - 1 - k, across, dark);
  }
  if (!filled) return;
  const int32_t fw = w - 2 * border - 2, fh = h - 2 * border - 2;
  for (int32_t y = 0; y < fh; ++y) row(border + 1, border + 1 + y, fw, fill);
}

}  // namespace

// ---------------------------------------------------------------- names

bool IsValidSaveNameCharacter(unsigned char c) {
  return c >= 32 && std::strchr("/\\:*?\"<>|", c) == nullptr;
}

bool IsValidSaveName(const char* name) {
  if (!name) return false;
  const size_t length = ::strnlen(name, kGuiCaptionSize);
  if (length == 0 || length >= kGuiCaptionSize || name[0] == ' ' || name[0] == '.') return false;
  for (size_t i = 0; i < length; ++i)
    if (!IsValidSaveNameCharacter(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// ---------------------------------------------------------------- windows

int32_t InitGuiWindows(YieldFn yield) {
  platform::Trace("InitGuiWindows");
  for (GuiWindow& w : GuiWindows) {
    delete[] w.heapPicture;
    w = GuiWindow{};
  }
  GuiState.windowCount = 0;
  GuiState.preselected = 0;
  GuiState.yield = yield;
  return 0;
}

uint16_t CentreOffset(uint16_t outer, uint16_t inner) {
  return inner >= outer ? 0 : uint16_t((outer - inner) / 2);
}

uint16_t OpenGuiWindow(int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t centred) {
  if (GuiState.windowCount >= kMaxGuiWindows) return 0;
  const uint16_t n = ++GuiState.windowCount;
  GuiWindow& win = GuiWindows[n - 1u];
  delete[] win.heapPicture;
  win = GuiWindow{};
  // No picture is larger than the back buffer.
  w = Even(std::min<uint16_t>(w, uint16_t(kBackBufferWidth)));
  h = std::min<uint16_t>(h, uint16_t(kBackBufferHeight));
  if (centred) x = int16_t(CentreOffset(640, w)), y = int16_t(CentreOffset(480, h));
  win.x = int16_t(x + DisplayState.ViewX.load());
  win.y = int16_t(y + DisplayState.ViewY.load());
  win.w = w, win.h = h;
  win.depth = uint16_t(1000 + 50 * n);

  const uint64_t need = uint64_t(w) * h * 2 + 4;
  uint8_t* arena = GameArena.secondPicture;
  if (!GuiState.heapPictures && arena && n == 1 && need <= kGuiArenaWindow1Bytes) {
    win.picture = reinterpret_cast<uint16_t*>(arena);
  } else if (!GuiState.heapPictures && arena && n == 2 && need <= kGuiArenaWindow2Bytes) {
    win.picture = reinterpret_cast<uint16_t*>(arena + kGuiArenaWindow1Bytes);
  } else {
    win.heapPicture = new uint16_t[size_t(w) * h + 2]();
    win.picture = win.heapPicture;
  }
  ComposeScene(win, 0, 0, w, h);
  DrawWindowFrame(w, h, 4, w, win.picture);
  win.object = AddPanel(win.picture, int16_t(win.depth), int16_t(w), int16_t(h), w);
  // A key typed before the window opened is not typed into it, unless its caller asked.
  win.typedMark = GuiState.typeFromSet ? GuiState.typeFrom : TypedCount();
  GuiState.typeFromSet = false;
  return n;
}

void TypeFrom(uint32_t mark) {
  GuiState.typeFrom = mark;
  GuiState.typeFromSet = true;
}

uint32_t WindowTypedMark(uint16_t window) {
  const GuiWindow* win = Window(window);
  return win ? win->typedMark : TypedCount();
}

void AddButton(uint16_t window, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t align,
               uint16_t font, const char* caption, const char* name) {
  GuiWindow* win = Window(window);
  uint16_t index = 0;
  GuiControl* c = win ? NewControl(window, *win, index) : nullptr;
  if (!c || !PlaceRectControl(*win, *c, x, y, w, h)) return;
  c->kind = kGuiButton;
  c->align = align;
  c->font = font;
  CopyText(c->caption, caption ? caption : "");
  CopyText(c->name, name ? name : "");
  AddRectControl(window, *win, index, *c);
}

void AddToggle(uint16_t window, int16_t x, int16_t y, uint16_t w, uint16_t h, int16_t state,
               uint16_t align, uint16_t font, const char* offCaption, const char* onCaption,
               uint8_t locked, const char* name) {
  GuiWindow* win = Window(window);
  uint16_t index = 0;
  GuiControl* c = win ? NewControl(window, *win, index) : nullptr;
  if (!c || !PlaceRectControl(*win, *c, x, y, w, h)) return;
  c->kind = kGuiToggle;
  c->align = align;
  c->state = state;
  c->font = font;
  CopyText(c->offCaption, offCaption ? offCaption : "");
  CopyText(c->onCaption, onCaption ? onCaption : "");
  c->locked = locked;
  CopyText(c->name, name ? name : "");
  AddRectControl(window, *win, index, *c);
}

void AddEditLine(uint16_t window, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t font,
                 const char* name) {
  GuiWindow* win = Window(window);
  uint16_t index = 0;
  GuiControl* c = win ? NewControl(window, *win, index) : nullptr;
  if (!c || !PlaceRectControl(*win, *c, x, y, w, h)) return;
  c->kind = kGuiEditLine;
  c->state = 1;
  c->font = font;
  CopyText(c->name, name ? name : "");
  AddRectControl(window, *win, index, *c);
}

void AddSlider(uint16_t window, int16_t x, int16_t y, uint16_t maximum, uint16_t value,
               const char* name) {
  GuiWindow* win = Window(window);
  uint16_t index = 0;
  GuiControl* c = win ? NewControl(window, *win, index) : nullptr;
  if (!c) return;
  ++win->controlCount;
  c->kind = kGuiSlider;
  c->state = int16_t(x + kSliderLeft);
  c->align = uint16_t(x + kSliderLeft + kSliderTravel);
  // The knob stays on its track.
  value = std::min(value, maximum);
  c->x = int16_t(x + kSliderLeft + (maximum ? int32_t(value) * kSliderTravel / maximum : 0));
  c->y = int16_t(y - 8);
  c->w = value, c->h = maximum;
  CopyText(c->name, name ? name : "");
  DrawSliderTrack(window, x, y, SlotPicture(InterfacePictures.sliderTrack));
  // The knob's slot always holds 14 x 29 pixels, so even a missing file shows (blank).
  c->pixels = reinterpret_cast<uint16_t*>(InterfacePictures.sliderKnob[0] + 4);
  c->object = AddPanel(c->pixels, int16_t(c->id), kSliderKnobW, kSliderKnobH, kSliderKnobW);
}

void DrawSliderTrack(uint16_t window, int16_t x, int16_t y, const void* picture) {
  GuiWindow* win = Window(window);
  if (!win || !picture) return;
  const auto* p = static_cast<const uint8_t*>(picture);
  const int32_t pw = Le16(p), ph = Le16(p + 2);
  ComposeScene(*win, x, y, pw, ph);
  Darken(*win, x, y, pw, ph, kBackdropLevel);
  TintArea(*win, x, y, pw, ph);
  int32_t cx = x, cy = y, cw = pw, ch = ph;
  if (!ClipToPicture(*win, cx, cy, cw, ch)) return;
  BlitRectKey(int16_t(cx - x), int16_t(cy - y), int16_t(cw), int16_t(ch), uint16_t(pw),
              reinterpret_cast<const uint16_t*>(p + 4), int16_t(cx), int16_t(cy), win->w,
              win->picture);
}

void WindowText(uint16_t window, uint16_t centred, int16_t x, int16_t y, uint16_t colour1,
                uint16_t colour2, uint16_t font, const char* format, ...) {
  GuiWindow* win = Window(window);
  if (!win || !format) return;
  // The engine's formatter takes its arguments as a list: pick them off by conversion.
  std::vector<FormatArg> args;
  va_list list;
  va_start(list, format);
  for (const char* f = format; *f; ++f) {
    if (*f != '%' || f[1] == 0) continue;
    switch (*++f) {
      case 'c': case 'C': case 'd': case 'D': case 'u': case 'U': case 'x': case 'X':
        args.emplace_back(va_arg(list, int));
        break;
      case 's': case 'S':
        args.emplace_back(va_arg(list, const char*));
        break;
      case 'f': case 'F':
        args.emplace_back(va_arg(list, double));
        break;
      default:
        break;
    }
  }
  va_end(list);
  FormattedText text;
  FormatText(text, format, FormatArgList(args.data(), args.size()));
  const int32_t width = TextWidth(font, text), lh = LineHeight(font);
  if (centred == 1) x = int16_t(CentreOffset(win->w, uint16_t(width)));
  ComposeScene(*win, x, y, width, lh);
  Darken(*win, x, y, width, lh, kBackdropLevel);
  TextShadow(*win, x + 1, y + 1, font, text);
  TintArea(*win, x, y, width, lh);
  Text(*win, x, y, colour1, colour2, font, text);
}

void TintWindow(uint16_t window, uint16_t colour, uint16_t level) {
  GuiWindow* win = Window(window);
  if (!win) return;
  if (win->picture)
    TintRect(colour, int16_t(level), int16_t(win->w - 4), int16_t(win->h - 4), win->w,
             win->picture);
  win->tintFlag = 1;
  win->tintColour = colour;
  win->tintLevel = level;
}

void SetWindowHotKeys(uint16_t window, const char* keys) {
  GuiWindow* win = Window(window);
  if (!win) return;
  win->hotKeys.fill(0);
  for (size_t i = 0; keys && i < kGuiHotKeys && keys[i] != 0; ++i) win->hotKeys[i] = keys[i];
}

void DrawControl(uint16_t window, uint16_t control, int16_t state, uint16_t align) {
  GuiWindow* win = Window(window);
  GuiControl* c = win ? Control(*win, control) : nullptr;
  if (!c || c->kind == kGuiSlider || !c->pixels) return;
  c->state = state;
  ComposeScene(*win, c->x, c->y, c->w, c->h);
  const char* shown = c->kind == kGuiToggle ? (state ? c->onCaption : c->offCaption) : c->caption;
  const int32_t ty = CentreOffset(c->h, c->font == 0 ? 24 : 16) + 1;
  const int32_t textW = TextWidth(c->font, shown);
  const int32_t tx = c->kind != kGuiEditLine && align == 1 ? CentreOffset(c->w, uint16_t(textW)) : 8;
  if (c->kind == kGuiEditLine) {
    // Drawn as pressed, with a caret after the text.
    DrawControlFramePressed(c->w, c->h, 1, win->w, c->pixels);
    TintArea(*win, c->x, c->y, c->w, c->h);
    Text(*win, c->x + tx, c->y + ty, GuiState.pressedColour1, GuiState.pressedColour2, c->font,
         shown);
    int32_t cx = c->x + tx + textW + 1, cy = c->y + ty, cw = 2, ch = LineHeight(c->font) - 4;
    cw = std::min(cw, int32_t(c->x + c->w) - cx);
    ch = std::min(ch, int32_t(c->y + c->h) - cy);
    if (cw > 0 && ch > 0 && ClipToPicture(*win, cx, cy, cw, ch))
      for (int32_t j = 0; j < ch; ++j)
        std::fill_n(win->picture + size_t(cy + j) * win->w + size_t(cx), size_t(cw),
                    GuiState.pressedColour2);
    return;
  }
  if (state == 0) {
    DrawControlFrame(c->w, c->h, 3, win->w, c->pixels);
    TextShadow(*win, c->x + tx + 1, c->y + ty + 1, c->font, shown);
    TintArea(*win, c->x, c->y, c->w, c->h);
    Text(*win, c->x + tx, c->y + ty, GuiState.raisedColour1, GuiState.raisedColour2, c->font,
         shown);
  } else {
    DrawControlFramePressed(c->w, c->h, 1, win->w, c->pixels);
    TintArea(*win, c->x, c->y, c->w, c->h);
    Text(*win, c->x + tx + 1, c->y + ty + 1, GuiState.pressedColour1, GuiState.pressedColour2,
         c->font, shown);
  }
}

const char* RunGuiWindow(uint16_t window) {
  GuiWindow* win = Window(window);
  if (!win) {
    GuiState.choiceFlag = 0;
    return kCancelled;
  }
  GuiState.choiceFlag = 1;
  GuiState.drawingFlag = 1;
  if (Hidden(win->object)) MovePanel(win->object, win->x, win->y);
  for (uint16_t i = 1; i <= win->controlCount; ++i) {
    const GuiControl& c = win->controls[i - 1u];
    if (Hidden(c.object)) MovePanel(c.object, int16_t(win->x + c.x), int16_t(win->y + c.y));
  }
  GuiState.drawingFlag = 0;

  for (;;) {
    const uint8_t key = GetLastKey();
    uint16_t chosen = 0;
    bool byEnter = false;
    const bool preselected = Control(*win, GuiState.preselected) != nullptr;
    if (preselected) {
      chosen = GuiState.preselected;
    } else {
      if (key != 0 && std::find(win->hotKeys.begin(), win->hotKeys.end(), char(key)) !=
                          win->hotKeys.end()) {
        std::memcpy(GuiState.keyResult, "KEY", 3);
        GuiState.keyResult[3] = char(key);
        GuiState.keyResult[4] = 0;
        return GuiState.keyResult;
      }
      // Typing: every character typed since the last pass, in order, however fast they came;
      // the hot keys are not typed.
      for (uint8_t c; (c = NextTyped(win->typedMark)) != 0;)
        if (std::find(win->hotKeys.begin(), win->hotKeys.end(), char(c)) == win->hotKeys.end())
          TypeIntoEditLine(window, *win, c);
      if (LeftHeld() || key == kEnter) {
        if (key == kEnter) {
          chosen = win->controlCount >= 1 ? 1 : 0;
          byEnter = true;
        } else {
          chosen = ControlAtMouse(window);
        }
      }
    }
    GuiControl* c = Control(*win, chosen);
    if (c && c->kind == kGuiButton) {
      ScreenObjectList.ScreenReady = 0;
      DrawControl(window, chosen, 1, c->align);
      ShowControl(*win, *c);
      int32_t stop = 0;
      if (!preselected) {
        while (!stop && !Control(*win, GuiState.preselected) && LeftHeld() &&
               ControlAtMouse(window) == chosen)
          stop = Yield();
        if (byEnter)
          while (!stop && !Control(*win, GuiState.preselected) && GetLastKey() == kEnter)
            stop = Yield();
      }
      DrawControl(window, chosen, 0, c->align);
      ShowControl(*win, *c);
      if (preselected || ((ControlAtMouse(window) == chosen || byEnter) && !LeftHeld())) {
        GuiState.preselected = 0;
        return c->name;
      }
    } else if (c && c->kind == kGuiToggle) {
      if (c->locked && !preselected) {
        GuiState.preselected = 0;
        return c->name;
      }
      ScreenObjectList.ScreenReady = 0;
      DrawControl(window, chosen, c->state == 0 ? 1 : 0, c->align);
      ShowControl(*win, *c);
      while (!preselected && !c->locked && LeftHeld() && ControlAtMouse(window) == chosen &&
             Yield() == 0) {
      }
      GuiState.preselected = 0;
      return c->name;
    } else if (c && c->kind == kGuiSlider) {
      GuiState.preselected = 0;
      int32_t lastX = InputState.mouseX.load();
      const int32_t left = c->state, right = c->align;
      // The knob follows the pointer's horizontal moves since the last look.
      const auto follow = [&] {
        const int32_t mx = InputState.mouseX.load();
        const int32_t d = mx - lastX;
        // A move that would take the knob past a limit takes it to that limit, however far
        // the pointer went; the rest is lost, not stored up, so the way back moves at once.
        const int32_t to = std::clamp(c->x + d, left, right + 1);
        if (d != 0 && to != c->x) {
          c->x = int16_t(to);
          c->w = uint16_t(double(c->x - left) / double(kSliderTravel) * c->h);
          ShowControl(*win, *c);
          LiveSliderEffect(window, *c);
        }
        lastX = mx;
      };
      // The move that carries the pointer off the track still counts: a fast drag past an
      // end leaves the knob at that end.
      while (Yield() == 0) {
        follow();
        if (!LeftHeld()) break;
        const int32_t px = InputState.mouseX.load(), py = InputState.mouseY.load();
        if (px < win->x + left || px > win->x + right + 14 || py < win->y + c->y ||
            py > win->y + c->y + 30)
          break;
      }
      return c->name;
    } else if (c && preselected) {
      GuiState.preselected = 0;  // an edit line does nothing when clicked
    }
    if (IsKeyDown(kEscScan) || Yield() != 0) {
      GuiState.choiceFlag = 0;
      return kCancelled;
    }
  }
}

void CloseGuiWindow(uint16_t window) {
  GuiWindow* win = Window(window);
  if (!win) return;
  for (uint16_t i = win->controlCount; i >= 1; --i) RemoveSprite(win->controls[i - 1u].object);
  RemoveSprite(win->object);
  delete[] win->heapPicture;
  *win = GuiWindow{};
  --GuiState.windowCount;
}

// ---------------------------------------------------------------- queries

int32_t ResultIs(uint16_t, const char* a, const char* b) { return Begins(b, a) ? 1 : 0; }

int32_t GetControlValue(uint16_t window, const char* name) {
  GuiWindow* win = Window(window);
  if (!win || !name) return 0;
  int32_t value = 0;
  for (uint16_t i = 1; i <= win->controlCount; ++i) {
    const GuiControl& c = win->controls[i - 1u];
    if (!Begins(c.name, name)) continue;
    if (c.kind == kGuiSlider) value = c.w;
    else if (c.kind == kGuiToggle) value = c.state;
  }
  return value;
}

uint16_t FindControl(uint16_t window, const char* name) {
  GuiWindow* win = Window(window);
  if (!win || !name) return 0;
  for (uint16_t i = 1; i <= win->controlCount; ++i)
    if (Begins(win->controls[i - 1u].name, name)) return i;
  return 0;
}

uint16_t ControlAtMouse(uint16_t window) {
  GuiWindow* win = Window(window);
  if (!win) return 0;
  const PointerHitListData& hits = ScreenObjectList.PointerHitList;
  const int32_t mx = InputState.mouseX.load(), my = InputState.mouseY.load();
  const uint16_t count = std::min<uint16_t>(hits.Count, kMaxScreenObjects);
  for (uint16_t i = 1; i <= win->controlCount; ++i) {
    const GuiControl& c = win->controls[i - 1u];
    if (win->x + c.x > mx || win->y + c.y > my) continue;
    if (std::find(hits.Ids.begin(), hits.Ids.begin() + count, c.object) != hits.Ids.begin() + count)
      return i;
  }
  return 0;
}

const char* ControlText(uint16_t window, uint16_t control) {
  GuiWindow* win = Window(window);
  GuiControl* c = win ? Control(*win, control) : nullptr;
  return c && c->kind == kGuiEditLine ? c->caption : nullptr;
}

void SetControlText(uint16_t window, uint16_t control, const char* text) {
  GuiWindow* win = Window(window);
  GuiControl* c = win ? Control(*win, control) : nullptr;
  if (!c || c->kind != kGuiEditLine) return;
  CopyText(c->caption, text ? text : "");
  DrawControl(window, control, c->state, c->align);
  if (!Hidden(c->object)) ShowControl(*win, *c);
}

// ---------------------------------------------------------------- ready-made windows

namespace {

struct MessageBox {
  Lines lines;
  uint16_t w = 0, h = 0, lh = 0;
};

MessageBox MeasureMessage(const char* text, uint16_t font) {
  MessageBox box;
  box.lines = SplitLines(text);
  box.lh = LineHeight(font);
  box.w = uint16_t(TextWidth(font, box.lines.text[box.lines.longest].data()) + 40);
  box.h = uint16_t((font == 0 ? 86 : 70) + box.lines.count * box.lh);
  return box;
}

uint16_t OpenMessageBox(const MessageBox& box, uint16_t font, uint16_t centred, uint16_t colour1,
                        uint16_t colour2) {
  const uint16_t window = OpenGuiWindow(int16_t(CentreOffset(640, box.w)),
                                        int16_t(CentreOffset(480, box.h)), box.w, box.h, 0);
  for (size_t k = 0; window && k < box.lines.count; ++k)
    WindowText(window, centred, 20, int16_t(13 + k * box.lh), colour1, colour2, font, "%s",
               box.lines.text[k].data());
  return window;
}

uint16_t OpenChoice(int16_t x, int16_t y, const char* options, uint16_t centred,
                    const char* title, bool plain) {
  const Lines list = SplitLines(options);
  const uint16_t widest = TextWidth(1, list.text[list.longest].data());
  const uint16_t w = Even(uint16_t(widest + (plain ? 80 : 60)));
  const uint16_t bw = uint16_t(w - (plain ? 40 : 20));
  const uint16_t h = uint16_t(27 * list.count + (plain ? 50 : 86));
  if (centred) x = int16_t(CentreOffset(640, w)), y = int16_t(CentreOffset(480, h));
  const uint16_t window = OpenGuiWindow(x, y, w, h, 0);
  if (!window) return 0;
  WindowText(window, 1, 20, 13, 6, 0xFFE0, 1, "%s", title ? title : "");
  if (!plain)
    AddButton(window, int16_t(CentreOffset(w, 100) - 1), int16_t(h - 39), 100, 24, 1, 1, "Exit",
              "Exit");
  for (size_t k = 0; k < list.count; ++k) {
    const char name[] = {'B', 't', 'n', char('A' + k), 0};
    AddButton(window, int16_t(CentreOffset(w, bw) - 1), int16_t(38 + 27 * k), bw, 24, 1, 1,
              list.text[k].data(), name);
  }
  return window;
}

}  // namespace

void MessageWindow(const char* text, uint16_t font, uint16_t centred, const char* caption,
                   uint16_t colour1, uint16_t colour2) {
  MessageBox box = MeasureMessage(text, font);
  const uint16_t cw = TextWidth(font, caption);
  if (box.w < cw + 60) box.w = uint16_t(cw + 60);
  box.w = Even(box.w);
  const uint16_t bw = Even(uint16_t(cw + 20)), bh = font == 0 ? 32 : 24;
  const uint16_t window = OpenMessageBox(box, font, centred, colour1, colour2);
  AddButton(window, int16_t(CentreOffset(box.w, bw) - 1), int16_t(box.h - 13 - bh), bw, bh, 1,
            font, caption, "BtOk");
  while (window) {
    if (Begins(RunGuiWindow(window), "BtOk") || Yield() != 0) break;
  }
  GuiState.choiceFlag = 1;
  CloseGuiWindow(window);
}

int32_t QuestionWindow(const char* text, uint16_t font, uint16_t centred, const char* yesCaption,
                       const char* noCaption, uint16_t colour1, uint16_t colour2) {
  MessageBox box = MeasureMessage(text, font);
  uint16_t bw = uint16_t(std::max(TextWidth(font, yesCaption), TextWidth(font, noCaption)) + 20);
  if (box.w < 70 + 2 * bw) box.w = uint16_t(70 + 2 * bw);
  bw = Even(bw);
  box.w = Even(box.w);
  const uint16_t bh = font == 0 ? 32 : 24;
  const uint16_t window = OpenMessageBox(box, font, centred, colour1, colour2);
  const int16_t by = int16_t(box.h - 13 - bh), mid = int16_t(CentreOffset(box.w, 2));
  AddButton(window, int16_t(mid - 14 - bw), by, bw, bh, 1, font, yesCaption, "BtOk");
  AddButton(window, int16_t(mid + 15), by, bw, bh, 1, font, noCaption, "BtCl");
  SetWindowHotKeys(window, "\x1B");
  int32_t yes = 0;
  while (window) {
    const char* r = RunGuiWindow(window);
    yes = Begins(r, "BtOk") ? 1 : 0;
    if (Yield() != 0 || yes) break;
    // Esc comes back as its hot key and asks again: it neither answers nor cancels.
    if (Begins(r, "BtCl") || r[0] != 'K') break;
  }
  CloseGuiWindow(window);
  GuiState.choiceFlag = 1;
  return yes;
}

uint16_t OpenChoiceWindow(int16_t x, int16_t y, const char* options, uint16_t centred,
                          const char* title) {
  return OpenChoice(x, y, options, centred, title, false);
}

uint16_t OpenChoiceWindowPlain(int16_t x, int16_t y, const char* options, uint16_t centred,
                               const char* title) {
  return OpenChoice(x, y, options, centred, title, true);
}

const char* ChoiceResult(uint16_t window) {
  const char* r = RunGuiWindow(window);
  if (Begins(r, "Exit") || GuiState.choiceFlag == 0) {
    GuiState.choiceFlag = 1;
    return "";
  }
  GuiState.choiceFlag = 1;
  GuiWindow* win = Window(window);
  const uint16_t i = win ? FindControl(window, r) : 0;
  return i ? win->controls[i - 1u].caption : "";
}

// ---------------------------------------------------------------- frame painters

void DrawWindowFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t pitch, uint16_t* buffer) {
  PaintFrame(w, h, border, pitch, buffer, 16, 10, 22, 16, true);
}

void DrawControlFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t pitch, uint16_t* buffer) {
  PaintFrame(w, h, border, pitch, buffer, 6, 0, 13, 6, true);
}

void DrawControlFramePressed(uint16_t w, uint16_t h, uint16_t border, uint16_t pitch,
                             uint16_t* buffer) {
  PaintFrame(w, h, border, pitch, buffer, 6, 3, 13, 10, true);
}

void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer) {
  PaintFrame(w, h, border, w, buffer, 10, 6, 13, 0, false);
}
