// The street's dark gateway played on the test backend over the built sample folder, the mouse
// moved and clicked as a hand does: its macro walks the hero there, gives the pointer back and
// runs the game-over menu in its next step. The hotel's neon sign starts a macro of its own at
// each round of its film, which holds the input for the one frame it runs in; when that frame
// is the one in which the gateway's macro gave the pointer back, the menu opens while no frame
// has enabled the pointer again. The gateway is clicked again and again, each click a little
// later against the neon's round, until a menu opens so; every menu must show the pointer where
// the mouse is and take a click on its buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/animasteps.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "script/variables.h"
#include "shell/bytes.h"
#include "shell/shell_fixture.h"
// After the headers it uses.
#include "game/sample_play.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 400000;
constexpr int32_t kStreetMaxView = 1016 - 640;
constexpr int32_t kGateX = 920, kGateY = 183;  // in the street, inside the area BRAMA
constexpr int kMostTries = 60;
constexpr uint64_t kSweepStepMs = 2;
constexpr uint64_t kMenuAnswerMs = 3000;  // a taken click closes the menu well within it

enum class Stage {
  Office, WaitForStreet, ToZone, WaitForScroll, ToGate, WaitForNeon, Clicked, MenuOpen,
  OnButton, WaitForClose, Escaped, Done
};

// One opening of the game-over menu.
struct Opening {
  bool afterHeldFrame = false;  // the frame before it ran with the input held by another macro
  bool pointerDrawn = false;    // a present showed the pointer's picture at the mouse over it
  bool clickTaken = false;      // the click on its button closed it
};

struct GateWatch {
  uint64_t startMs = 0;
  Stage stage = Stage::Office;
  uint64_t stageAt = 0;
  bool closed = false;
  ScriptedClick click;
  Hand hand;
  Typist keys;
  bool neonActive = false;
  uint64_t neonAt = 0;                  // the last start of the neon's macro
  bool due = false;                     // the neon's film a step before its macro starts
  int passesAtClick = 0;
  PassCounter passes;
  std::vector<Opening> openings;
};
GateWatch w;

void Next(Stage s) {
  w.stage = s;
  w.stageAt = fake::NowMs();
}

int16_t MacroSlot(const char* name) {
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i)
    if (std::strcmp(Macros.m[size_t(i)].name, name) == 0) return i;
  return -1;
}

// The frame of the neon's film at which its macro starts.
int16_t NeonTriggerFrame(int16_t film) {
  const Anima& a = Animas.a[size_t(film)];
  for (size_t k = 0; k < a.triggerAt.size(); ++k)
    if (a.triggerAt[k] != 0) return int16_t(k);
  return -1;
}

const GuiWindow* GameOverMenu() {
  const GuiWindow* top = TopWindow();
  return top && ControlNamed(*top, "BtnA") && ControlNamed(*top, "Exit") ? top : nullptr;
}

// The pointer's picture drawn centred on the mouse in a present: most of its opaque pixels
// show there as they are.
bool PointerDrawnIn(const fake::PresentedFrame& p) {
  const auto* picture = static_cast<const uint8_t*>(PointerSprite.picture.load());
  if (!picture || !p.pixels) return false;
  const int32_t pw = Le16(picture), ph = Le16(picture + 2);
  const int32_t x0 = InputState.mouseX - pw / 2 - DisplayState.ViewX;
  const int32_t y0 = InputState.mouseY - ph / 2;
  int opaque = 0, shown = 0;
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) {
      const uint16_t c = Le16(picture + 4 + 2 * (size_t(y) * size_t(pw) + size_t(x)));
      if (c == 0) continue;
      ++opaque;
      shown += p.At(x0 + x, y0 + y) == c;
    }
  return opaque > 0 && shown * 10 >= opaque * 8;
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  w.hand.Step();
  w.keys.Step();
  const uint64_t now = fake::NowMs();
  if (w.startMs == 0) w.startMs = now;
  if (!StillWatching(w.closed, w.startMs + kGiveUpMs)) {
    fake::ClearPresentedFrames();
    return;
  }
  const bool inPass = w.passes.Step();
  const std::string scene = SceneName();
  // When the neon's macro starts.
  const int16_t neon = scene == "SC003.CCG" && inPass ? MacroSlot("NEON") : int16_t(-1);
  const bool neonActive = neon >= 0 && Macros.m[size_t(neon)].active;
  if (neonActive && !w.neonActive) w.neonAt = now;
  w.neonActive = neonActive;

  const GuiWindow* menu = GameOverMenu();
  bool drawn = false;
  if (menu)
    for (const fake::PresentedFrame& p : fake::PresentedFrames())
      drawn = drawn || PointerDrawnIn(p);
  fake::ClearPresentedFrames();
  if (!PlayState.automaticSaveDone && !menu) return;
  const bool still = inPass && HeroStanding() && w.hand.Idle() && now > w.stageAt + 300;

  switch (w.stage) {
    case Stage::Office:
      if (w.click.step != 0) {
        if (w.click.GoesOn()) Next(Stage::WaitForStreet);
      } else if (scene == "SC001.CCG" && still) {
        SetGameVariable("KLUCZ", 1);  // the key taken: the door lets the hero out
        w.click.Point(kDoorX, kDoorY);
      }
      break;
    case Stage::WaitForStreet:
      if (scene == "SC003.CCG" && DisplayState.ViewX == 0 && still) Next(Stage::ToZone);
      break;
    case Stage::ToZone:
      if (ClickTheRightEdgesArrow(w.hand, now)) Next(Stage::WaitForScroll);
      break;
    case Stage::WaitForScroll:
      if (DisplayState.ViewX == kStreetMaxView && still) Next(Stage::ToGate);
      break;
    case Stage::ToGate:
      // The pointer onto the gateway; the press follows a start of the neon's macro.
      if (w.hand.Idle() && (w.hand.x != kGateX + 9 - kStreetMaxView || w.hand.y != kGateY + 12)) {
        w.hand.MoveTo(kGateX + 9 - kStreetMaxView, kGateY + 12, now);
      } else if (w.hand.Idle() && still && !PointerState.zoomRunning && w.neonAt != 0) {
        Next(Stage::WaitForNeon);
      }
      break;
    case Stage::WaitForNeon: {
      // The first press comes at a start of the neon's macro. Each later one is timed from
      // the neon's film one game step before the frame that starts the macro, a little later
      // each try.
      const size_t tries = w.openings.size();
      const int16_t film = AnimaFilm.anima;
      const bool due = film >= 0 && film < int16_t(GameClock.animaCountdowns.size()) &&
                       AnimaFilm.frameCounter == NeonTriggerFrame(film) &&
                       GameClock.animaCountdowns[size_t(film)].load() <= 1 && !neonActive;
      const bool ready = tries == 0 ? now == w.neonAt : due && !w.due;
      w.due = due;
      if (!ready) break;
      const uint64_t at = tries == 0 ? 0 : (tries - 1) * kSweepStepMs;
      w.hand.Click(at, now);
      w.passesAtClick = int(w.passes.scenes.size());
      Next(Stage::Clicked);
      break;
    }
    case Stage::Clicked:
      if (menu) {
        Opening o;
        // The flag of the frame before; no macro but the gateway's holds the input now.
        o.afterHeldFrame = PlayState.inputLocked && !MacrosLockInput();
        w.openings.push_back(o);
        Next(Stage::MenuOpen);
      } else if (now > w.stageAt + 20000) {
        ADD_FAILURE() << "no game-over menu after the click on the gateway (try "
                      << w.openings.size() + 1 << ")";
        CloseGameOnce(w.closed);
        Next(Stage::Done);
      }
      break;
    case Stage::MenuOpen:
      if (!menu) break;
      if (now > w.stageAt + 300 && w.hand.Idle()) {
        // "CONTINUE" once the menu came after a held frame; "Exit" on the other tries.
        const bool last = w.openings.back().afterHeldFrame || w.openings.size() >= kMostTries;
        const GuiControl* c = ControlNamed(*menu, last ? "BtnA" : "Exit");
        w.hand.MoveTo(menu->x + c->x + c->w / 2 - DisplayState.ViewX, menu->y + c->y + c->h / 2,
                      now);
        Next(Stage::OnButton);
      }
      break;
    case Stage::OnButton:
      if (!menu) break;
      if (w.hand.Idle()) w.openings.back().pointerDrawn |= drawn;
      if (w.hand.Idle() && now > w.stageAt + 400) {
        w.hand.Click(0, now);
        Next(Stage::WaitForClose);
      }
      break;
    case Stage::WaitForClose: {
      const bool last = w.openings.back().afterHeldFrame || w.openings.size() >= kMostTries;
      if (!menu && w.hand.Idle()) {
        w.openings.back().clickTaken = true;
        if (last) {
          if (int(w.passes.scenes.size()) > w.passesAtClick && still) {
            Next(Stage::Done);
            CloseGameOnce(w.closed);
          }
        } else {
          Next(Stage::ToGate);
        }
      } else if (menu && now > w.stageAt + kMenuAnswerMs) {
        // Untaken: Esc leaves the menu, as it did for the player.
        w.keys.Press(kEsc, 27);
        Next(Stage::Escaped);
      }
      break;
    }
    case Stage::Escaped:
      if (!menu && still) {
        Next(Stage::Done);
        CloseGameOnce(w.closed);
      }
      break;
    case Stage::Done:
      break;
  }
}

}  // namespace

TEST(GameOverPointer, TheMenuShowsThePointerAndTakesClicksWhenAnotherMacroHeldTheFrameBefore) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_game_over_pointer"));
  w = GateWatch{};
  PlaySampleGame(&Watch);

  ASSERT_FALSE(w.openings.empty()) << "the gateway's menu never opened";
  bool reached = false;
  for (size_t i = 0; i < w.openings.size(); ++i) {
    const Opening& o = w.openings[i];
    reached = reached || o.afterHeldFrame;
    const char* held = o.afterHeldFrame ? " (after a held frame)" : "";
    EXPECT_TRUE(o.pointerDrawn) << "opening " << i + 1 << held
                                << ": the pointer was not drawn at the mouse over the menu";
    EXPECT_TRUE(o.clickTaken) << "opening " << i + 1 << held
                              << ": the click on its button did nothing";
  }
  ASSERT_TRUE(reached) << "no menu opened after a frame the neon's macro held, in "
                       << w.openings.size() << " tries";
  EXPECT_EQ(int(w.stage), int(Stage::Done)) << "the run stopped short";
  EXPECT_EQ(SceneName(), "SC003.CCG") << "\"CONTINUE\" loads the street again";
  platform::SetTracing(false);
  ResetShellGlobals();
}
