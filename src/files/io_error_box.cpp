// The I/O error box: the default error hook. The player retries the failed step, goes on
// without the data, or ends the program.
#include <cstdio>
#include <thread>

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/timers.h"

namespace {

// Static initialisation runs on the main thread, before any other thread exists.
const std::thread::id mainThread = std::this_thread::get_id();

struct ErrorKind {
  const char* kind;   // the box's headline, before " Error!"
  const char* label;  // what the name is
  platform::BoxButtons buttons;
};

// By code -1 .. -9. The failures that cannot be mended by trying again offer OK instead.
constexpr ErrorKind kKinds[] = {
    {"Read", "File", platform::BoxButtons::RetryCancel},
    {"Seek", "File", platform::BoxButtons::RetryCancel},
    {"Open File", "File", platform::BoxButtons::RetryCancel},
    {"Open Pak", "File", platform::BoxButtons::RetryCancel},
    {"Close", "File", platform::BoxButtons::RetryCancel},
    {"Handle", "In Function", platform::BoxButtons::OkCancel},
    {"EOF", "File", platform::BoxButtons::OkCancel},
    {"Write", "File", platform::BoxButtons::RetryCancel},
    {"Format Data", "File", platform::BoxButtons::OkCancel},
};
constexpr ErrorKind kUnknownKind = {"I/O", "File", platform::BoxButtons::OkCancel};

const ErrorKind& KindOf(int8_t code) {
  return code <= -1 && code >= -9 ? kKinds[-code - 1] : kUnknownKind;
}

// Cancel: every service released in order, then the end.
[[noreturn]] void EndProgram() {
  AppState.quit.store(1);
  ShutdownSound();
  CloseInput();
  platform::Trace("CloseTimers");
  CloseTimers();
  CloseDisplay();
  CloseAllPaks();
  CloseAllFiles();
  std::fflush(stdout);
  platform::ExitProcess(1);
}

}  // namespace

void IoErrorText(int8_t code, const char* name, char (&text)[256]) {
  const ErrorKind& k = KindOf(code);
  // snprintf cuts a long name to the buffer.
  std::snprintf(text, sizeof text, "    >> > %s Error!  < <<    \n \n%s: %s", k.kind, k.label,
                name ? name : "");
}

platform::BoxButtons IoErrorButtons(int8_t code) { return KindOf(code).buttons; }

platform::BoxAnswer ErrorMessageBox(platform::WindowHandle owner, const char* text,
                                    const char* title, platform::BoxButtons style) {
  return platform::MessageBox(text, title, style);
}

uint8_t IoErrorBox(int8_t code, const char* name) {
  char text[256];
  IoErrorText(code, name, text);
  if (std::this_thread::get_id() != mainThread) {
    // No box off the main thread (the window system lives there): give up and say why.
    const ErrorKind& k = KindOf(code);
    std::fprintf(stderr, "Vosk Quorvan: I/O Error: %s Error! %s: %s\n", k.kind, k.label,
                 name ? name : "");
    return 0;
  }
  SetInputActive(0);
  PauseAllChannels(0);
  PauseTimers(0);
  const platform::BoxAnswer answer =
      ErrorMessageBox(AppState.AppWin, text, "Vosk Quorvan: I/O Error", IoErrorButtons(code));
  SetInputActive(1);
  PauseAllChannels(1);
  PauseTimers(1);
  if (answer == platform::BoxAnswer::Retry) return 1;
  if (answer == platform::BoxAnswer::Ok) return 0;
  EndProgram();
}
