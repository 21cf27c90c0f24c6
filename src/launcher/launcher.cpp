// The launcher's form: its controls, the settings it shares with the game, its events and
// its loop.
#include "launcher/launcher.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "shell/settings.h"

std::string GameDir;
bool CanRunInWindow = false;
bool RunInWindow = false;
bool EasyVersion = false;
TFMain FMain;
TApplication Application;

namespace {

constexpr uint8_t kScanEscape = 0x01, kScanEnter = 0x1C, kScanPadEnter = 0x9C;
constexpr uint8_t kScanLeftAlt = 0x38, kScanRightAlt = 0xB8;

// A value of the key as the game reads it: a number, or the first bytes of a short binary
// value; false when the value is missing.
bool ReadNumber(const char* name, uint32_t& out) {
  platform::SettingsValue v;
  if (!platform::ReadSetting(kProductKey, name, v)) return false;
  out = 0;
  if (v.type == platform::ValueType::Dword) {
    out = v.number;
  } else if (v.type == platform::ValueType::Binary && v.bytes.size() <= 4) {
    for (size_t i = 0; i < v.bytes.size(); ++i) out |= uint32_t(v.bytes[i]) << (8 * i);
  }
  return true;
}

bool ValueExists(const char* name) {
  platform::SettingsValue v;
  return platform::ReadSetting(kProductKey, name, v);
}

void WriteFlag(const char* name, bool on) {
  if (!ValueExists(name)) return;
  // A failed write is not reported, as the game does not report its own.
  platform::WriteSetting(kProductKey, name, platform::SettingsValue::Number(on ? 1 : 0));
}

void ShowOpenError() {
  platform::MessageBox(kOpenError, Application.title.c_str(), platform::BoxButtons::Ok,
                       platform::BoxIcon::Error);
}

// The scan code of the letter that follows the single "&" of a caption; 0 for none.
uint8_t AcceleratorScan(const std::string& caption) {
  // Letters A to Z by their key's position.
  static constexpr uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    const unsigned char c = static_cast<unsigned char>(caption[i + 1]);
    if (c == '&') {
      ++i;  // "&&" is a plain "&"
      continue;
    }
    const unsigned char upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
    return (upper >= 'A' && upper <= 'Z') ? kLetters[upper - 'A'] : 0;
  }
  return 0;
}

bool Usable(const LauncherControl& c) { return c.visible && c.enabled; }

void Click(LauncherButton& b) {
  if (Usable(b) && b.onClick) b.onClick();
}

void Toggle(LauncherCheckBox& box) {
  if (Usable(box)) SetChecked(box, !box.checked);
}

LauncherControl* PressedControl() {
  switch (FMain.pressed) {
    case Pressed::Button1: return &FMain.Button1;
    case Pressed::Button2: return &FMain.Button2;
    case Pressed::CheckBox1: return &FMain.CheckBox1;
    case Pressed::None: break;
  }
  return nullptr;
}

void StartTimer() {
  FMain.Timer1.enabled = true;
  FMain.Timer1.dueNs = platform::NowNs() + uint64_t(FMain.Timer1.interval) * 1'000'000ull;
}

// The tick is the form's window-message timer: run from the loop, on the main thread.
void RunDueTick() {
  LauncherTimer& t = FMain.Timer1;
  if (!t.enabled) return;
  const uint64_t now = platform::NowNs();
  if (now < t.dueNs) return;
  const uint64_t period = uint64_t(t.interval) * 1'000'000ull;
  // Ticks missed while the loop was held up (a message box) are not made up.
  t.dueNs += period;
  if (t.dueNs <= now) t.dueNs = now + period;
  Timer1Timer();
  platform::ReapChildren();
}

FormPicture picture;

intptr_t FormProc(const platform::Message& msg) {
  FormMessage(msg);
  // The window stays until the loop has ended; LauncherClose destroys it.
  if (msg.kind == platform::MsgKind::Close) return 0;
  return platform::DefWindowProc(msg);
}

}  // namespace

// ---------------------------------------------------------------- the model

bool IsGameInstalled() {
  const char* dir = GetInstallDir();
  if (!dir[0]) return false;
  // The folder as the settings name it: a folder of this system, not a data name.
  const std::string program = std::string(dir) + "/" + kGameProgram;
  if (!platform::IsHostRegularFile(program.c_str())) return false;
  GameDir = dir;
  return true;
}

void LoadLauncherOptions() {
  if (!platform::OpenSettingsKey(kProductKey, platform::KeyAccess::Read)) return;
  uint32_t n = 0;
  // The game keeps the low 16 bits of "InWindow"; 65,536 means full screen to it, so the
  // box must show that too, or its click event would store 1 and make the game windowed.
  if (ReadNumber("InWindow", n)) RunInWindow = (n & 0xFFFF) != 0;
  if (ReadNumber("EasyVer", n)) EasyVersion = n != 0;
}

void SaveLauncherOptions() {
  if (!platform::OpenSettingsKey(kProductKey, platform::KeyAccess::Write)) return;
  WriteFlag("InWindow", RunInWindow);
  WriteFlag("EasyVer", EasyVersion);
}

void InitLauncherForm() {
  GameDir.clear();
  CanRunInWindow = RunInWindow = EasyVersion = false;
  FMain = TFMain{};
  Application = TApplication{};
  auto place = [](LauncherControl& c, int16_t left, int16_t top, int16_t width, int16_t height,
                  const char* caption) {
    c.left = left, c.top = top, c.width = width, c.height = height;
    c.caption = caption;
  };
  FMain.caption = "FMain";
  place(FMain.Image1, 8, 8, 209, 185, "");
  place(FMain.Button1, 232, 8, 145, 25, "Button1");
  FMain.Button1.isDefault = true;
  FMain.Button1.onClick = Button1Click;
  place(FMain.Button2, 232, 40, 145, 25, "Button2");
  FMain.Button2.isCancel = true;
  FMain.Button2.onClick = Button2Click;
  place(FMain.CheckBox1, 248, 88, 129, 17, "CheckBox1");
  FMain.CheckBox1.onClick = CheckBox1Click;
  place(FMain.CheckBox2, 16, 104, 137, 17, "CheckBox2");
  FMain.CheckBox2.visible = false;
  FMain.CheckBox2.onClick = CheckBox2Click;
}

void SetChecked(LauncherCheckBox& box, bool checked) {
  if (box.checked == checked) return;
  box.checked = checked;
  FMain.dirty = true;
  if (box.onClick) box.onClick();
}

void FormCreate() {
  Application.title = kFormTitle;
  FMain.caption = Application.title;
  FMain.CheckBox1.caption = "Run In &Window";
  FMain.CheckBox2.caption = "&Easy Version";
  FMain.Button2.caption = "Cancel";
  if (IsGameInstalled()) {
    LoadLauncherOptions();
    // Each change runs the box's click event, which writes the options back.
    SetChecked(FMain.CheckBox1, RunInWindow);
    SetChecked(FMain.CheckBox2, EasyVersion);
  }
  Timer1Timer();
  StartTimer();
}

void Timer1Timer() {
  const int32_t depth = platform::GetDesktop().bitsPerPixel;
  CanRunInWindow = depth == 15 || depth == 16;
  FMain.Button1.caption = "&Start game";
  // The checked states stay: a stored "InWindow" of 1 holds while its box is disabled.
  const bool installed = IsGameInstalled();
  FMain.Button1.enabled = installed;
  FMain.CheckBox1.enabled = installed && CanRunInWindow;
  FMain.CheckBox2.enabled = installed;
  FMain.dirty = true;
}

void Button1Click() {
  if (IsGameInstalled()) {
    const std::string program = GameDir + "/" + kGameProgram;
    if (!platform::SpawnProgram(program.c_str(), GameDir.c_str())) ShowOpenError();
    // Started or not, the launcher's work is done.
    FMain.closed = true;
    return;
  }
  // The game went missing since the last tick: the set-up program beside the launcher,
  // never one that the current folder happens to hold.
  const std::string folder = platform::OwnProgramFolder();
  const std::string setup = folder.empty() ? std::string() : folder + "/" + kSetupProgram;
  if (setup.empty() || !platform::SpawnProgram(setup.c_str(), nullptr)) ShowOpenError();
}

void Button2Click() { FMain.closed = true; }

void CheckBox1Click() {
  RunInWindow = FMain.CheckBox1.checked;
  SaveLauncherOptions();
}

void CheckBox2Click() {
  EasyVersion = FMain.CheckBox2.checked;
  SaveLauncherOptions();
}

// ---------------------------------------------------------------- input

void FormMessage(const platform::Message& msg) {
  using platform::MsgKind;
  switch (msg.kind) {
    case MsgKind::LButtonDown: {
      FMain.pressed = Pressed::None;
      if (Usable(FMain.Button1) && FMain.Button1.Contains(msg.x, msg.y))
        FMain.pressed = Pressed::Button1;
      else if (Usable(FMain.Button2) && FMain.Button2.Contains(msg.x, msg.y))
        FMain.pressed = Pressed::Button2;
      else if (Usable(FMain.CheckBox1) && FMain.CheckBox1.Contains(msg.x, msg.y))
        FMain.pressed = Pressed::CheckBox1;
      FMain.pressInside = FMain.pressed != Pressed::None;
      FMain.dirty = true;
      break;
    }
    case MsgKind::MouseMove: {
      const LauncherControl* c = PressedControl();
      const bool inside = c && c->Contains(msg.x, msg.y);
      if (c && inside != FMain.pressInside) {
        FMain.pressInside = inside;
        FMain.dirty = true;
      }
      break;
    }
    case MsgKind::LButtonUp: {
      const Pressed was = FMain.pressed;
      const LauncherControl* c = PressedControl();
      const bool inside = c && c->Contains(msg.x, msg.y);
      FMain.pressed = Pressed::None;
      FMain.pressInside = false;
      FMain.dirty = true;
      // Only a release over the control that took the press clicks it.
      if (!inside) break;
      if (was == Pressed::Button1) Click(FMain.Button1);
      if (was == Pressed::Button2) Click(FMain.Button2);
      if (was == Pressed::CheckBox1) Toggle(FMain.CheckBox1);
      break;
    }
    case MsgKind::Activate:
      // Keys released while another window had the focus never reach us.
      if (msg.code == platform::kActivateInactive) FMain.altHeld = false;
      FMain.dirty = true;
      break;
    case MsgKind::Paint:
      FMain.dirty = true;
      break;
    case MsgKind::Close:
    case MsgKind::Quit:
      FMain.closed = true;
      break;
    default:
      break;
  }
}

void FormKey(const platform::KeyEvent& key) {
  const bool down = (key.data & 0x80) != 0;
  if (key.scan == kScanLeftAlt || key.scan == kScanRightAlt) {
    FMain.altHeld = down;
    return;
  }
  if (!down || FMain.closed) return;
  if (key.scan == kScanEnter || key.scan == kScanPadEnter) {
    if (FMain.Button1.isDefault) Click(FMain.Button1);
    return;
  }
  if (key.scan == kScanEscape) {
    if (FMain.Button2.isCancel) Click(FMain.Button2);
    return;
  }
  if (!FMain.altHeld) return;
  if (key.scan == AcceleratorScan(FMain.Button1.caption)) {
    Click(FMain.Button1);
  } else if (key.scan == AcceleratorScan(FMain.Button2.caption)) {
    Click(FMain.Button2);
  } else if (key.scan == AcceleratorScan(FMain.CheckBox1.caption)) {
    Toggle(FMain.CheckBox1);
  } else if (key.scan == AcceleratorScan(FMain.CheckBox2.caption)) {
    Toggle(FMain.CheckBox2);  // hidden: never usable
  }
}

// ---------------------------------------------------------------- the program

bool LauncherOpen() {
  InitLauncherForm();
  Application.title = kLauncherTitle;
  FormCreate();
  if (!platform::CreateMainWindow(FMain.caption.c_str(), kFormWidth, kFormHeight, FormProc)) {
    std::fprintf(stderr, "Fennick: cannot open the window\n");
    return false;
  }
  if (!platform::OpenDisplayDevice(0) || !platform::SetDisplayCooperation(false) ||
      !platform::CreateDisplayScreen(kFormWidth, kFormHeight)) {
    std::fprintf(stderr, "Fennick: cannot show the window: %s\n", platform::LastDisplayError());
    platform::CloseDisplayDevice();
    platform::DestroyMainWindow();
    return false;
  }
  platform::OpenKeyboard(1);
  platform::ShowMainWindow();
  platform::AcquireKeyboard();
  FMain.dirty = true;
  return true;
}

bool LauncherPump() {
  platform::Message m;
  while (!FMain.closed && platform::PeekMessage(m)) {
    if (!platform::GetMessage(m)) {
      FMain.closed = true;
      break;
    }
    platform::DispatchMessage(m);
  }
  platform::KeyEvent keys[platform::kKeyBufferSize];
  uint32_t count = 0;
  const platform::KeyStatus status =
      platform::ReadKeyEvents(keys, platform::kKeyBufferSize, count);
  if (status == platform::KeyStatus::InputLost || status == platform::KeyStatus::NotAcquired) {
    FMain.altHeld = false;
    platform::AcquireKeyboard();
  }
  for (uint32_t i = 0; i < count && !FMain.closed; ++i) FormKey(keys[i]);
  if (!FMain.closed) RunDueTick();
  if (FMain.closed) return false;
  if (FMain.dirty) {
    DrawForm(picture);
    const platform::DisplayRect all{0, 0, kFormWidth, kFormHeight};
    const platform::PresentResult r =
        platform::PresentView(picture.data(), kFormWidth, kFormHeight, all, false);
    if (r == platform::PresentResult::Lost) platform::RestoreDisplay();
    FMain.dirty = r != platform::PresentResult::Ok;
  }
  return true;
}

void LauncherClose() {
  platform::UnacquireKeyboard();
  platform::CloseKeyboard();
  platform::CloseDisplayDevice();
  platform::DestroyMainWindow();
  platform::ReapChildren();
}

int LauncherMain() {
  if (!LauncherOpen()) return 1;
  while (LauncherPump()) {
    // Idle until the next tick, waking often enough for input.
    const uint64_t now = platform::NowNs();
    const uint64_t due = FMain.Timer1.dueNs;
    const uint64_t left = due > now ? (due - now) / 1'000'000ull : 0;
    platform::SleepMs(uint32_t(left < 10 ? (left == 0 ? 1 : left) : 10));
  }
  LauncherClose();
  return 0;
}
