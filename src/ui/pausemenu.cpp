/*
 * Runs the pause menu, its two options windows, the quit question and the about box with its
 * scrolling credits. PauseMenu loops on RunGuiWindow and picks the action by comparing the
 * returned control name; GuiState.choiceFlag decides whether the loop goes round again, so actions
 * that return to the menu set it back to 1. The options loops copy slider and toggle values into
 * Options as they change and save them on the way out. The credits live in AboutState: AboutBox
 * fills it, then a timer slot runs AboutScrollTick, which scrolls the picture under the display
 * mutex until AboutBox stops the slot.
 */
#include "ui/pausemenu.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/effects.h"
#include "audio/sound.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/timers.h"
#include "ui/filedialogs.h"
#include "ui/gui.h"
#include "ui/savegame.h"

AboutBoxData AboutState;

namespace {

constexpr uint16_t kTitleColour = 0xFFE0;
constexpr uint16_t kBigFontId = 0, kSmallFontId = 1;
constexpr int16_t kAboutX = 120, kAboutY = 194;
// Beyond the highest depth a control can have, 1000 + 50 x 10 + 50 = 1550.
constexpr int16_t kAboutDepth = 1950;
constexpr uint16_t kScrollSlot = 3;
constexpr uint16_t kScrollPeriodMs = 2;
constexpr uint32_t kThreadSlot = 2;

const char* Text(size_t entry) { return InterfaceTexts[entry].data(); }

void Title(uint16_t window, int16_t y, size_t entry) {
  WindowText(window, 1, 0, y, 1, kTitleColour, kBigFontId, "%s", Text(entry));
}
void Label(uint16_t window, int16_t y, size_t entry) {
  WindowText(window, 0, 15, y, GuiState.raisedColour1, GuiState.raisedColour2, kBigFontId, "%s",
             Text(entry));
}
// Entry 25 is the off caption and entry 24 the on caption, the order AddToggle takes them in.
void AddOnOff(uint16_t window, int16_t x, int16_t y, uint16_t state, const char* name) {
  AddToggle(window, x, y, 52, 28, int16_t(state), 1, kBigFontId, Text(25), Text(24), 0, name);
}

// The options windows' loop ends on a cancel, on "MainMenu" or on a program-end request.
bool LeaveOptions(uint16_t window, const char* result) {
  // RunGuiWindow clears choiceFlag when it returns "/0". The options loops set it to 1 after a
  // control they know, so a changed slider or toggle keeps the window running.
  return GuiState.choiceFlag.load() != 1 || ResultIs(window, "MainMenu", result) ||
         ProcessMessages() != 0;
}

// Esc left an options window or a file dialog: the same press must not cancel the pause
// menu too.
void WaitForEscRelease() {
  constexpr uint8_t kEscScan = 1;
  // Waits by yielding. A non-zero answer from the yield procedure ends the wait with the key still
  // down, and without a yield procedure there is no wait, since the loop would have nothing to
  // call.
  while (IsKeyDown(kEscScan) && GuiState.yield != nullptr && GuiState.yield() == 0) {
  }
}

uint16_t ValueOf(uint16_t window, const char* name) {
  return uint16_t(GetControlValue(window, name));
}

// Starts the current music again after the slider had stopped it. A name beginning with "TR02"
// comes back as TR02-22.PMS, with 1 instead of 0 as PlayMusic's last argument.
void RestartMusic() {
  const char* current = MusicState.currentMusic;
  if (std::strncmp(current, "TR02", 4) == 0) {
    MakeMusicPath(MusicState.path, sizeof MusicState.path, "TR02-22.PMS");
    PlayMusic(MusicState.path, "TR02-22.PMS", 0, 1);
  } else if (current[0] != 0) {
    // No name (a script stopped the music) means no music to start again.
    char name[kMusicNameSize];
    // The name is copied out first because current points into MusicState, which the music calls
    // work on. The forced terminator keeps a name that fills the whole field a valid string.
    std::memcpy(name, current, sizeof name);
    name[sizeof name - 1] = 0;
    MakeMusicPath(MusicState.path, sizeof MusicState.path, name);
    PlayMusic(MusicState.path, name, 0, 0);
  }
}

// Takes the slider's value and switches the music off below 5 and on again above 5. Exactly 5
// switches neither way: going from 20 to 4 stops the music, 5 leaves it stopped and 6 restarts it.
// Options.MusicVol keeps the slider's own value even while the music is off.
void MusicVolumeChanged(uint16_t value) {
  MusicState.currentVolume = int16_t(value);
  Options.MusicVol = value;
  if (value < 5 && !GuiState.musicOff) {
    StopMusic(0);
    GuiState.musicOff = 1;
    MusicState.currentVolume = 0;
  } else if (value > 5 && GuiState.musicOff) {
    RestartMusic();
    GuiState.musicOff = 0;
    MusicState.currentVolume = int16_t(value);
  }
}

// Copies rows of 400 pixels.
void CopyRows(uint16_t* to, const uint16_t* from, size_t rows) {
  // Source and destination overlap when the credits move up within one buffer, so this has to be
  // memmove; memcpy is undefined there.
  std::memmove(to, from, rows * kAboutWidth * sizeof(uint16_t));
}

// One 2-row step of the credits; the caller holds the renderer's mutex.
void ScrollStep() {
  AboutBoxData& a = AboutState;
  uint16_t* pixels = AboutPixels();
  uint16_t* line = a.lineBuffer.data();
  const uint16_t pitch = kAboutWidth;
  const int16_t w = int16_t(kAboutWidth);
  // Rows 2 to 189 move to 0 to 187, which also brings up the rows below the shown part, where the
  // next line of text is drawn.
  CopyRows(pixels, pixels + 2 * pitch, 188);
  // The level grows towards the edge: 12 on row 0 down to 2 on row 5, and at the bottom 4 on row
  // 155 up to 20 on row 159.
  static constexpr int16_t kTopLevels[6] = {12, 10, 8, 6, 4, 2};
  for (int16_t r = 0; r < 6; ++r)
    ShadeRectKey(0, r, w, 1, kTopLevels[r], pitch, pixels, 0, r, pitch, pixels);
  // The rows that arrive are redrawn from unshaded copies at every step.
  CopyRows(line + 6 * pitch, pixels + 158 * pitch, 2);
  // Shading changes the pixels in place, so without this restore the bottom rows would be shaded
  // again on top of the previous step's shading as they move up.
  CopyRows(pixels + 153 * pitch, line, 6);
  // Drops the two oldest kept rows and makes room at rows 6 and 7 for the next step's pair.
  CopyRows(line, line + 2 * pitch, 6);
  static constexpr int16_t kBottomLevels[5] = {4, 8, 12, 16, 20};
  for (int16_t r = 0; r < 5; ++r)
    ShadeRectKey(0, int16_t(155 + r), w, 1, kBottomLevels[r], pitch, pixels, 0, int16_t(155 + r),
                 pitch, pixels);
  // A line lasts as many steps as DrawAboutLine returned. A small line gives 9, and 9 steps of 2
  // rows clear 18 rows before the next one is drawn. Both counters start at 0, so the first step
  // draws a line at once.
  if (a.stepCounter == a.step) {
    a.step = DrawAboutLine(int16_t(kAboutShownRows));
    a.stepCounter = 0;
  }
  ++a.stepCounter;
  // The x is worked out from ViewX again at each step, because the sprite's position includes the
  // view's offset.
  MoveSprite(a.object, int16_t(DisplayState.ViewX.load() + kAboutX), kAboutY, a.picture.data(),
             kKeepScale);
}

// A picture of the about box read into its buffer; false (nothing drawn) when the file is
// missing, larger than the buffer or not a whole picture.
template <size_t N>
bool LoadAboutPicture(const char* name, std::array<uint8_t, N>& buffer, uint16_t& width) {
  buffer.fill(0);
  const int64_t size = GetPakFileSize(GameArchives.interface, name);
  // The sign is tested first: a negative size cast to unsigned would be huge. On failure width
  // stays as it was, so callers use it only after true.
  if (size < 0 || uint64_t(size) > N) return false;
  if (LoadPakFile(GameArchives.interface, name, buffer.data(), uint32_t(N)) < 0) return false;
  Picture16 picture;
  if (!ReadPicture16(buffer.data(), size_t(size), picture)) return false;
  width = picture.Width;
  return true;
}

// textLength is set last, so a failed load leaves it 0; DrawAboutLine then reads empty lines and
// the credits scroll blank.
void LoadAboutText() {
  AboutBoxData& a = AboutState;
  a.text.fill(0);
  a.textLength = 0;
  a.readPosition = 0;
  const int64_t size = GetPakFileSize(GameArchives.interface, "TEKST.COD");
  if (size < 0) return;
  const uint32_t length = uint32_t(std::min<int64_t>(size, kAboutTextBytes));
  if (LoadPakFile(GameArchives.interface, "TEKST.COD", a.text.data(), length) < 0) return;
  DescrambleText(a.text.data(), int32_t(length));
  a.textLength = int32_t(length);
}

}  // namespace

// The first two words of the picture are its width and height; pixels follow.
uint16_t* AboutPixels() { return AboutState.picture.data() + 2; }

// Reads one line and moves position past it. Runs of separators count as one, so blank lines
// vanish, and skipping the trailing ones lets position reach length after the last line, which is
// how DrawAboutLine knows to start over.
void ReadAboutLine(const char* text, int32_t length, int32_t& position,
                   char (&line)[kAboutLineBytes + 1]) {
  // Bytes below 14 separate lines, which covers CR, LF, tab and zero. The unsigned cast keeps
  // characters above 127 from turning negative and passing as separators.
  auto separator = [&](int32_t p) { return static_cast<unsigned char>(text[p]) < 14; };
  size_t n = 0;
  while (position < length && separator(position)) ++position;
  while (position < length && !separator(position)) {
    // Characters beyond the buffer are dropped, but position still moves over them, so the rest of
    // a long line is not taken for a new one.
    if (n < kAboutLineBytes) line[n++] = text[position];
    ++position;
  }
  line[n] = 0;
  while (position < length && separator(position)) ++position;
}

// Draws the next credits line at row y and returns half its height in rows, which is also its
// number of scroll steps. The first two characters are format marks: "=1Title" prints "Title" in
// the big font and the title colour and returns 13. Past the end of the text it begins again at
// the top.
int16_t DrawAboutLine(int16_t y) {
  AboutBoxData& a = AboutState;
  if (a.readPosition >= a.textLength) a.readPosition = 0;
  char line[kAboutLineBytes + 1];
  ReadAboutLine(a.text.data(), a.textLength, a.readPosition, line);
  const bool big = line[0] == '=';
  const uint16_t font = big ? kBigFontId : kSmallFontId;
  const int16_t step = big ? 13 : 9;
  const uint16_t colour = line[0] != 0 && line[1] == '1' ? kTitleColour : 0xFFFF;
  // A small line whose second character is "!" holds the scrolling for another start pause.
  if (!big && line[0] != 0 && line[1] == '!') a.pause = kAboutStartPause;
  // With fewer than three characters there is nothing after the marks; the line still takes up its
  // height.
  if (std::strlen(line) >= 3) {
    const char* shown = line + 2;
    const uint16_t width = PrintFontTextWidth(int16_t(font), nullptr, "%s", shown);
    PrintFontText(int16_t(CentreOffset(kAboutWidth, width)), y, 1, colour, kAboutWidth,
                  int16_t(font), AboutPixels(), kAboutRows, nullptr, "%s", shown);
  }
  return step;
}

// Runs on the timer slot's thread. The countdown gates the calls, the pause runs down only while
// loopRunning is set, and after that one step is made for every fifth call that gets through.
void AboutScrollTick() {
  if (GameClock.aboutCountdown.load() >= 1) return;
  GameClock.aboutCountdown.store(1);
  AboutBoxData& a = AboutState;
  const bool running = a.loopRunning.load() != 0;
  if (a.pause != 0 && running) --a.pause;
  if (a.pause != 0 || !running) return;
  // While the window code is drawing, the tick returns with the divider still above 4, so the step
  // is made up on the next call instead of waiting five more.
  if (++a.divider <= 4 || GuiState.drawingFlag.load() != 0) return;
  a.divider = 0;
  std::lock_guard<std::recursive_mutex> hold(DisplayMutex());
  ScrollStep();
}

void AboutBox() {
  AboutBoxData& a = AboutState;
  const uint16_t w = OpenGuiWindow(0, 0, 460, 340, 1);
  uint16_t width = 0;
  if (LoadAboutPicture("VOSBM.BM", a.picture1, width))
    DrawSliderTrack(w, int16_t(CentreOffset(460, width)), 16, a.picture1.data());
  if (LoadAboutPicture("COPBM.BM", a.picture2, width))
    DrawSliderTrack(w, int16_t(CentreOffset(460, width) + 26), 94, a.picture2.data());
  AddButton(w, int16_t(CentreOffset(460, 100)), 290, 100, 32, 1, kBigFontId, Text(35),
            "AboutOk");

  a.lineBuffer.fill(0);
  std::fill(a.picture.begin(), a.picture.end(), uint16_t(0));
  a.picture[0] = kAboutWidth;
  a.picture[1] = kAboutShownRows;
  LoadAboutText();

  a.stepCounter = 0;
  a.step = 0;
  a.pause = kAboutStartPause;
  a.divider = 0;
  int16_t y = 0;
  // Fills the box before the timer starts, so no lock is needed. The factor 2 matches the
  // scrolling: a small line's 9 steps of 2 rows equal the 18 rows added to y here.
  for (int i = 0; i < 8; ++i) y = int16_t(y + 2 * DrawAboutLine(y));

  a.object = AddSprite(a.picture.data(), kAboutDepth, kKeepScale, 0, 0, 1016, 480, 0);
  MoveSprite(a.object, int16_t(DisplayState.ViewX.load() + kAboutX), kAboutY, a.picture.data(),
             kKeepScale);

  // Shown once with the button preselected: the window appears and the call returns.
  GuiState.preselected = FindControl(w, "AboutOk");
  RunGuiWindow(w);

  GameClock.aboutCountdown.store(1);
  StartTimerSlot(kScrollSlot, kScrollPeriodMs, &AboutScrollTick, kThreadSlot);
  a.loopRunning.store(1);
  RunGuiWindow(w);
  a.loopRunning.store(0);

  // The stop waits for the slot's thread, so no step runs on a removed object.
  StopTimerSlot(kScrollSlot);
  RemoveSprite(a.object);
  a.object = 0;
  CloseGuiWindow(w);
}

// Leaves its window open; PauseMenu closes it. Changes go into Options at once and are saved on
// Esc as well, so there is no way to cancel them.
void GameOptionsMenu() {
  const uint16_t w = OpenGuiWindow(0, 0, 500, 306, 1);
  Title(w, 16, 20);
  Label(w, 68, 21);
  Label(w, 112, 22);
  Label(w, 156, 23);
  Label(w, 200, 37);
  AddButton(w, int16_t(CentreOffset(500, 160)), 252, 160, 32, 1, kBigFontId, Text(26),
            "MainMenu");
  AddSlider(w, 253, 75, 6, Options.WalkSpeed, "WalkSpeed");
  AddOnOff(w, 253, 110, Options.TalkOnOff, "TalkOnOff");
  AddOnOff(w, 253, 154, Options.DialogOnOff, "DialogOnOff");
  AddOnOff(w, 253, 198, Options.BulletOnOff, "BulletOnOff");
  for (;;) {
    const char* r = RunGuiWindow(w);
    struct Word {
      const char* name;
      uint16_t& value;
    };
    // The references let one loop write the matching option. "MainMenu" and "/0" match no entry
    // and leave choiceFlag as RunGuiWindow set it.
    const Word words[] = {{"WalkSpeed", Options.WalkSpeed},
                          {"BulletOnOff", Options.BulletOnOff},
                          {"TalkOnOff", Options.TalkOnOff},
                          {"DialogOnOff", Options.DialogOnOff}};
    for (const Word& word : words) {
      if (!ResultIs(w, word.name, r)) continue;
      word.value = ValueOf(w, word.name);
      GuiState.choiceFlag = 1;
      break;
    }
    if (LeaveOptions(w, r)) break;
  }
  SaveSettings();
}

// Like the game options, but stereo, surround and music volume also take effect as soon as their
// control changes. The window is left for PauseMenu to close.
void AudioOptionsMenu() {
  const uint16_t w = OpenGuiWindow(0, 0, 520, 380, 1);
  Title(w, 16, 27);
  Label(w, 68, 28);
  Label(w, 112, 29);
  Label(w, 156, 30);
  Label(w, 200, 38);
  Label(w, 244, 45);
  Label(w, 288, 44);
  AddButton(w, int16_t(CentreOffset(520, 160)), 330, 160, 32, 1, kBigFontId, Text(26),
            "MainMenu");
  AddSlider(w, 273, 75, 64, Options.MusicVol, "MusicVol");
  AddSlider(w, 273, 119, 64, Options.SFXVol, "SFXVol");
  AddSlider(w, 273, 163, 64, Options.TalkVol, "TalkVol");
  AddOnOff(w, 370, 198, Options.RevStereoOnOff, "RevStereoOnOff");
  AddOnOff(w, 370, 242, Options.SurroundOnOff, "SurroundOnOff");
  // The mixer starts without surround whatever the stored option says: from the moment the
  // toggle shows, the music follows what it shows.
  SetMixerSurround(Options.SurroundOnOff != 0);
  AddOnOff(w, 370, 288, Options.MusDownOnOff, "MusDownOnOff");
  for (;;) {
    const char* r = RunGuiWindow(w);
    bool known = true;
    if (ResultIs(w, "RevStereoOnOff", r)) {
      Options.RevStereoOnOff = ValueOf(w, "RevStereoOnOff");
      // Set from the toggle, not flipped, so the sides always follow what the window shows.
      SetStereoSwap(Options.RevStereoOnOff != 0);
    } else if (ResultIs(w, "SurroundOnOff", r)) {
      Options.SurroundOnOff = ValueOf(w, "SurroundOnOff");
      SetMixerSurround(Options.SurroundOnOff != 0);
    } else if (ResultIs(w, "MusDownOnOff", r)) {
      Options.MusDownOnOff = ValueOf(w, "MusDownOnOff");
    } else if (ResultIs(w, "MusicVol", r)) {
      MusicVolumeChanged(ValueOf(w, "MusicVol"));
    } else if (ResultIs(w, "SFXVol", r)) {
      Options.SFXVol = ValueOf(w, "SFXVol");
    } else if (ResultIs(w, "TalkVol", r)) {
      Options.TalkVol = ValueOf(w, "TalkVol");
    } else {
      known = false;
    }
    if (known) GuiState.choiceFlag = 1;
    if (LeaveOptions(w, r)) break;
  }
  SaveSettings();
}

// A "no" changes nothing here. The first "yes" sets the quit flags and ends the pause menu by
// clearing choiceFlag; a "yes" while quitAsked is already set goes to FatalError instead.
void QuitGame() {
  if (!QuestionWindow(Text(31), kBigFontId, 1, Text(32), Text(33), 0x001F, 0xFFFF)) return;
  PlayState.quitConfirmedNow = 1;
  if (PlayState.quitAsked) FatalError("OK. Bye!");
  PlayState.quitAsked = 1;
  GuiState.choiceFlag = 0;
  MacroRunState.restoreFlag = 0;
}

void PauseMenu() {
  const uint16_t w = OpenGuiWindow(0, 0, 440, 380, 1);
  Title(w, 14, 0);
  struct Button {
    const char* name;
    int16_t y;
    size_t entry;
  };
  // "Resume" first: Enter presses it.
  static constexpr Button kButtons[] = {
      {"Resume", 325, 6},    {"NewGame", 55, 36},   {"Load", 92, 1},   {"Save", 129, 2},
      {"GameCtrl", 166, 3},  {"AudioCtrl", 203, 4}, {"About", 240, 34}, {"Quit", 277, 5}};
  // (440 - 370) / 2 - 1 = 34.
  const int16_t x = int16_t(CentreOffset(440, 370) - 1);
  for (const Button& b : kButtons)
    AddButton(w, x, b.y, 370, 33, 1, kBigFontId, Text(b.entry), b.name);

  do {
    const char* r = RunGuiWindow(w);
    if (ResultIs(w, "Load", r)) {
      LoadGameDialog();
      WaitForEscRelease();
      GuiState.choiceFlag = 1;
    } else if (ResultIs(w, "Save", r)) {
      SaveGameDialog();
      WaitForEscRelease();
      // The dialog's own end (Esc held, say) is not the menu's.
      GuiState.choiceFlag = 1;
    } else if (ResultIs(w, "GameCtrl", r)) {
      GameOptionsMenu();
      // The options functions do not return their window's number; 2 is right as long as the pause
      // menu itself is window 1.
      CloseGuiWindow(2);
      WaitForEscRelease();
      GuiState.choiceFlag = 1;
    } else if (ResultIs(w, "AudioCtrl", r)) {
      AudioOptionsMenu();
      CloseGuiWindow(2);
      WaitForEscRelease();
      GuiState.choiceFlag = 1;
    } else if (ResultIs(w, "About", r)) {
      AboutBox();
    } else if (ResultIs(w, "NewGame", r)) {
      // Ends the loop through its condition, whatever choiceFlag holds, once the icons, inventory,
      // variables and hero sprites have been set up for the new game.
      MenuAnswers.newGame = 1;
      LoadVerbIconsNormal();
      ClearInventory();
      LoadGameVariables();
      if (HeroCostume.costume != 0) LoadHeroSprites();
    } else if (ResultIs(w, "Quit", r)) {
      QuitGame();
    } else if (ResultIs(w, "Resume", r) || ResultIs(w, "/0", r)) {
      GuiState.choiceFlag = 0;
    }
  } while (GuiState.choiceFlag.load() == 1 && !MenuAnswers.load && !MenuAnswers.newGame);

  // Comes after the loop so that the normal icons and the variables loaded for the new game do not
  // replace the gun icons and GUN.
  if (MenuAnswers.newGame && AppState.easyVersion) {
    LoadVerbIconsGun();
    SetGameVariable("GUN", 1);
  }
  CloseGuiWindow(w);
  Delay(10);
}
