// The sample game's whole story played on the real game binary, as a player plays it: real X
// input events through XTest (a click held 80 ms, a key tap of 10 ms), the next action only
// once the screen shows the last one's result, and every check made on the pixels grabbed
// back from the X server, never on the game's own state.
//
//   vq_play GAME SAMPLE_FOLDER REFERENCE_FOLDER SHOT_FOLDER
//
// GAME is started in SAMPLE_FOLDER (the environment, the settings file and the X server are
// the caller's). REFERENCE_FOLDER holds the sample's own pictures as PNG files (the scenes'
// backgrounds, the menu, the title cards, the clock's hands, the key, the tin), which the
// checks compare the screen against. Each step's last screen, and the screen of a failure, go
// to SHOT_FOLDER as NN-step.png and NN-step-FAIL.png.
//
// Each step is a function with its checks; a failed check names the step, what it waited
// for and what the screen showed. From the environment:
//   VQ_PLAY_FROM=STEP    start at that step: the game is started and brought to the state the
//                        step begins in through the front end (a new game, or one of the
//                        sample's saves loaded through "Load game"), skipping the steps before;
//                        quick_clicks, outside the story, is played alone
//   VQ_PLAY_TO=STEP      stop after that step
//   VQ_PLAY_KEEP_GOING=1 after a failed step, start the game again and go on with the next
//                        step from its own starting state; the run still fails at the end
//   VQ_PLAY_LIMIT=S      the longest wait for one condition, in seconds (default 90)
//   VQ_PLAY_TRACE=1      also keep a grab every quarter of a second in SHOT_FOLDER/trace
//   VQ_PLAY_TAP_MS=N     hold each key tap N ms instead of 10
//   VQ_PLAY_SAVE_NAME=S  the name typed into the save dialog instead of "Mr. Smith"
//   VQ_PLAY_LEAVE=1      leave the game running at the end, to go on by hand (on an X
//                        server of one's own, not under play.sh's xvfb-run)
// Exit code 0 when every step played passed, 1 otherwise, 2 on a usage or set-up error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "xpixel.h"

namespace {

// ---------------------------------------------------------------- time

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void SleepFor(double seconds) {
  if (seconds <= 0) return;
  timespec t{};
  t.tv_sec = time_t(seconds);
  t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
  while (nanosleep(&t, &t) != 0) {
  }
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// A failed check: what was waited for and what the screen showed.
struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what) { throw StepFailed(what); }

// ---------------------------------------------------------------- pictures

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int Right() const { return x + w; }
  int Bottom() const { return y + h; }
};

// 8-bit RGBA, rows top-down. A pixel with alpha 0 is the picture's key.
struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  bool Empty() const { return w == 0 || h == 0; }
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  bool Opaque(int x, int y) const {
    return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] >= 128;
  }
};

Image ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.w = int(image.width);
  out.h = int(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  return out;
}

bool WritePng(const std::string& path, const Image& picture) {
  if (picture.Empty()) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.w);
  image.height = png_uint_32(picture.h);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

Image Crop(const Image& from, int x0, int y0, int w, int h) {
  Image out;
  out.w = std::min(w, from.w - x0);
  out.h = std::min(h, from.h - y0);
  out.rgba.resize(size_t(out.w) * size_t(out.h) * 4);
  for (int y = 0; y < out.h; ++y)
    std::memcpy(&out.rgba[size_t(y) * size_t(out.w) * 4],
                &from.rgba[(size_t(y0 + y) * size_t(from.w) + size_t(x0)) * 4], size_t(out.w) * 4);
  return out;
}

int Distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// ---------------------------------------------------------------- the X server

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class XServer {
 public:
  XServer() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display");
    XSetErrorHandler(IgnoreXErrors);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
      throw std::runtime_error("the X server has no XTest extension");
    netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
    netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  }
  ~XServer() { XCloseDisplay(display_); }

  // The mapped window titled "Vosk Quorvan" of that process, or 0.
  Window FindGameWindow(pid_t pid) { return Find(DefaultRootWindow(display_), pid); }

  void Use(Window w) { window_ = w; }
  Window Current() const { return window_; }

  // The window's picture as the X server holds it. False when it cannot be had (the window
  // gone, or not 640 x 480 yet).
  bool Grab(Image& out) { return Grab(out, 0, 0, 640, 480); }
  // A part of it: a small one is grabbed in well under a frame.
  bool Grab(Image& out, int x0, int y0, int w, int h) {
    XWindowAttributes a;
    if (!window_ || !XGetWindowAttributes(display_, window_, &a) || a.map_state != IsViewable)
      return false;
    if (a.width < 640 || a.height < 480) return false;
    XImage* image =
        XGetImage(display_, window_, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return false;
    out.w = w;
    out.h = h;
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* q = &out.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        q[0] = uint8_t(Channel(p, image->red_mask));
        q[1] = uint8_t(Channel(p, image->green_mask));
        q[2] = uint8_t(Channel(p, image->blue_mask));
        q[3] = 255;
      }
    XDestroyImage(image);
    return true;
  }

  // The pointer to a point of the window, in a few small moves as a hand moves it.
  void MoveTo(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    Window root, kid;
    int fromX = rootX, fromY = rootY, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &kid, &fromX, &fromY, &wx, &wy,
                  &mask);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
      XTestFakeMotionEvent(display_, -1, fromX + (rootX - fromX) * i / kSteps,
                           fromY + (rootY - fromY) * i / kSteps, CurrentTime);
      XFlush(display_);
      SleepFor(0.012);
    }
    pointerX_ = x;
    pointerY_ = y;
  }

  // The pointer to a point of the window in one jump, as a quick hand's last move reaches it.
  void JumpTo(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XFlush(display_);
    pointerX_ = x;
    pointerY_ = y;
  }

  // `count` moves of a few pixels round the window's point (x, y), sent as fast as the
  // connection takes them, ending where they began.
  void Storm(int x, int y, int count) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    for (int i = 0; i < count; ++i)
      XTestFakeMotionEvent(display_, -1, rootX + (i % 7) - 3, rootY + (i % 5) - 2, CurrentTime);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XFlush(display_);
  }

  void Button(unsigned int button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  void Key(KeySym sym, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  // A close request as a window manager sends it.
  void Close() {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &e);
    XFlush(display_);
  }

  int PointerX() const { return pointerX_; }
  int PointerY() const { return pointerY_; }

 private:
  long WindowPid(Window w) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, w, netWmPid_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (type == XA_CARDINAL && format == 32 && count == 1)
        pid = long(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
    }
    return pid;
  }

  bool TitleIs(Window w, const char* title) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool match = false;
    if (XGetWindowProperty(display_, w, netWmName_, 0, 256, False, utf8_, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      match = type == utf8_ && format == 8 &&
              std::string(reinterpret_cast<char*>(data), count) == title;
      XFree(data);
    }
    return match;
  }

  Window Find(Window w, pid_t pid) {
    XWindowAttributes a;
    if (TitleIs(w, "Vosk Quorvan") && XGetWindowAttributes(display_, w, &a) &&
        a.map_state == IsViewable && WindowPid(w) == long(pid))
      return w;
    Window root, parent, *kids = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, w, &root, &parent, &kids, &count)) {
      for (unsigned int i = 0; i < count && !found; ++i) found = Find(kids[i], pid);
      if (kids) XFree(kids);
    }
    return found;
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom netWmPid_ = 0, netWmName_ = 0, utf8_ = 0;
  int pointerX_ = 320, pointerY_ = 240;
};

// ---------------------------------------------------------------- the game process

class GameProcess {
 public:
  GameProcess(std::string program, std::string folder, std::string logs)
      : program_(std::move(program)), folder_(std::move(folder)), logs_(std::move(logs)) {}
  ~GameProcess() {
    if (!std::getenv("VQ_PLAY_LEAVE")) Kill();
  }

  void Start() {
    ++runs_;
    out_ = logs_ + Format("/game-%d.out", runs_);
    err_ = logs_ + Format("/game-%d.err", runs_);
    status_.reset();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (chdir(folder_.c_str()) != 0) _exit(127);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) dup2(out, 1);
      if (err >= 0) dup2(err, 2);
      execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  pid_t Pid() const { return pid_; }

  // Whether it still runs; once it has ended, its status is kept.
  bool Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return false;
    }
    return true;
  }

  // How it ended, for a message.
  std::string Ending() {
    Running();
    if (!status_) return "still running";
    if (WIFEXITED(*status_)) return Format("exit code %d", WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_)) return Format("signal %d", WTERMSIG(*status_));
    return "unknown status";
  }

  std::optional<int> ExitCode() {
    Running();
    if (status_ && WIFEXITED(*status_)) return WEXITSTATUS(*status_);
    return std::nullopt;
  }

  bool WaitEnd(double seconds) {
    const double end = Now() + seconds;
    while (Running() && Now() < end) SleepFor(0.05);
    return !Running();
  }

  // SIGTERM, which ends the game as a close does; SIGKILL when it does not end.
  void Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (!WaitEnd(30)) Kill();
  }

  void Kill() {
    if (!Running()) return;
    kill(pid_, SIGKILL);
    WaitEnd(10);
  }

  std::string Output() const { return ReadAll(out_); }
  std::string Errors(size_t most = 1500) const {
    std::string text = ReadAll(err_);
    if (text.size() > most) text = "..." + text.substr(text.size() - most);
    return text;
  }

 private:
  static std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  std::string program_, folder_, logs_, out_, err_;
  pid_t pid_ = -1;
  int runs_ = 0;
  std::optional<int> status_;
};

// ---------------------------------------------------------------- what the sample shows

// Places in the sample's scenes, in scene coordinates (tools/sample/scenes.cpp).
constexpr Rect kOfficeKey = {176, 300, 36, 16};
constexpr Rect kOfficeTin = {232, 246, 28, 18};
constexpr Rect kOfficeClock = {380, 84, 28, 28};
constexpr Rect kOfficeDoor = {420, 70, 80, 160};
constexpr Rect kOfficeCrate = {350, 392, 84, 72};
constexpr Rect kOfficeWardrobe = {562, 150, 62, 210};
constexpr int kStreetWidth = 1016, kStreetMaxView = kStreetWidth - 640;
constexpr Rect kStreetDoor = {120, 96, 70, 140};
constexpr Rect kStreetSign = {392, 70, 136, 36};
constexpr Rect kStreetLamp = {584, 50, 44, 290};
constexpr Rect kStreetNeon = {230, 120, 96, 28};
constexpr Rect kStreetDeadEnd = {900, 130, 40, 106};
constexpr Rect kStreetEnd = {940, 244, 70, 226};
// The office's elements, which the background picture does not hold: a figure is looked for
// beside them. The lamp's cord hangs from the ceiling over the middle.
const std::vector<Rect> kOfficeElements = {
    {8, 222, 70, 170},   {170, 352, 322, 80}, {350, 392, 84, 72}, {176, 300, 36, 16},
    {232, 246, 28, 18},  {298, 52, 64, 34},   {420, 70, 80, 160}, {380, 84, 28, 28},
    {562, 150, 62, 210}, {300, 86, 72, 54},   {326, 0, 8, 56}};
// The menu's buttons and the dialogs' places on the 640 x 480 screen.
constexpr Rect kMenuWindow = {215, 200, 210, 200};
constexpr int kMenuX = 319, kMenuNewGameY = 305, kMenuLoadGameY = 343;
constexpr int kDialogOkX = 244, kDialogOkY = 403;
constexpr Rect kDialogNameLine = {100, 116, 440, 26};
constexpr int kDialogFirstRowY = 163, kDialogRowStep = 28, kDialogRows = 8;
constexpr Rect kDialogRowText = {100, 0, 340, 20};  // x and size; y from the row's centre - 10
// The dialogue choices, bottom left.
constexpr int kChoiceX = 60, kChoiceFirstY = 403, kChoiceStep = 24;
constexpr Rect kChoiceArea = {0, 390, 230, 90};
// The inventory screen's grid: three cells a row, 48 x 52 each.
constexpr int kGridLeft = 86, kGridTop = 174;

struct Point {
  int x = 0, y = 0;
};
Point Centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
Point CellCentre(int cell) {
  return {kGridLeft + 24 + (cell % 3) * 48, kGridTop + 26 + (cell / 3) * 52};
}

struct References {
  Image office, street, menu, cards[3], clock[8], key, tin, inventory[2], roofs, cat, whistle;
};

// ---------------------------------------------------------------- a loaded machine

constexpr int kQuietQuickClicks = 8, kLoadedQuickClicks = 20;

// A CPU load on half the cores (two at least) for as long as it lives: stress-ng, which
// stops by itself after ten minutes should this process die without stopping it. Bounded, so
// that the tests running beside this one keep their share of the machine.
class Load {
 public:
  Load() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::string workers = std::to_string(cores > 4 ? cores / 2 : 2);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setpgid(0, 0);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      execlp("stress-ng", "stress-ng", "--cpu", workers.c_str(), "--timeout", "600s",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);  // its workers with it, whichever of the two runs first
    // Its workers running, or it could not start.
    SleepFor(1.0);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      Fail("stress-ng could not start the CPU load (scripts/install-deps installs it)");
    }
  }
  ~Load() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) SleepFor(0.1);
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  pid_t pid_ = -1;
};

// ---------------------------------------------------------------- the player

// A step's starting state, reached through the front end when a run starts at that step.
enum class Entry { Fresh, Menu, Office, Street, OfficeWithItems, StreetFromOffice };

class Player {
 public:
  Player(XServer& x, GameProcess& game, const References& refs, std::string folder,
         std::string shots, double limit)
      : x_(x),
        game_(game),
        refs_(refs),
        saves_(std::move(folder)),
        shots_(std::move(shots)),
        limit_(limit) {}

  // ------------------------------------------------------------ the run

  struct Step {
    const char* name;
    Entry entry;
    void (Player::*play)();
  };

  int Run(const std::vector<Step>& steps, const std::string& from, const std::string& to,
          bool keepGoing) {
    size_t first = 0;
    if (!from.empty()) {
      while (first < steps.size() && from != steps[first].name) ++first;
      if (first == steps.size()) {
        std::printf("vq_play: no step named %s; the steps:", from.c_str());
        for (const Step& s : steps) std::printf(" %s", s.name);
        std::printf("\n");
        return 2;
      }
    }
    int failed = 0, passed = 0;
    bool needEntry = true;
    for (size_t i = first; i < steps.size(); ++i) {
      const Step& step = steps[i];
      current_ = step.name;
      index_ = int(i + 1);
      const double started = Now();
      try {
        if (needEntry) {
          Enter(step.entry);
          needEntry = false;
        }
        (this->*step.play)();
        Shot("");
        ++passed;
        std::printf("ok   %2d %-26s %5.1f s\n", index_, step.name, Now() - started);
      } catch (const StepFailed& e) {
        ++failed;
        const std::string shot = Shot("-FAIL");
        std::printf("FAIL %2d %-26s %5.1f s: %s\n", index_, step.name, Now() - started, e.what());
        std::printf("     the screen: %s (%s)\n", Describe().c_str(), shot.c_str());
        if (!game_.Running())
          std::printf("     the game ended (%s): %s\n", game_.Ending().c_str(),
                      game_.Errors().c_str());
        if (!keepGoing) break;
        game_.Stop();
        needEntry = true;
      }
      std::fflush(stdout);
      if (!to.empty() && to == step.name) break;
    }
    std::printf("%d passed, %d failed; screenshots in %s\n", passed, failed, shots_.c_str());
    return failed == 0 ? 0 : 1;
  }

  // ------------------------------------------------------------ the steps

  // The three title cards come one after another, then the menu.
  void TitleCards() {
    StartGame();
    const char* names[3] = {"MADE BY CODE", "VOSK QUORVAN", "THE SAMPLE FOLDER"};
    for (int k = 0; k < 3; ++k)
      WaitOrFail(Format("the title card \"%s\" (card %d of 3) at full brightness", names[k], k + 1),
                 [&] { return MatchWhole(refs_.cards[k]) > 0.9; });
    WaitMenu("the front end's menu after the cards");
  }

  // "New game" in the menu: the office with the hero by the palm and Zofia come in.
  void NewGame() {
    WaitMenu("the front end's menu");
    Click(kMenuX, kMenuNewGameY);
    WaitOffice("the office after \"New game\"");
    // The hero by the palm, Zofia walking in from the door towards the wardrobe.
    WaitOrFail("the hero standing by the palm (110, 450)",
               [&] { return FigureAt(110, 450) > 0.35; });
    WaitOrFail("Zofia at her place by the wardrobe (540, 330)",
               [&] { return ZofiaAt(540, 330) > 0.2; });
  }

  // The office is no wider than the screen: at its right edge, where the street shows its
  // scroll arrow, the pointer stays the arrow it was.
  void OfficeRightEdge() {
    WaitOffice("the office");
    const Image before = frame_;
    const Rect edge{594, 250, 46, 100};
    MoveTo(600, 300);
    MoveTo(634, 300);
    WaitOrFail("the pointer drawn at the office's right edge (634, 300)",
               [&] { return Changed(before, edge, 40) > 0.01; });
    // The scroll arrow is never at rest: an edge that stands still is one without it.
    Image last;
    int same = 0;
    bool scroll = false;
    WaitOrFail("the pointer at rest at the office's right edge", [&] {
      scroll = ScrollPointerShows();
      same = !last.Empty() && Changed(last, edge) < 0.002 ? same + 1 : 0;
      last = frame_;
      if (!scroll && same < 3) SleepFor(0.25);
      return scroll || same >= 3;
    });
    Keep("pointer-at-edge");
    if (scroll) Fail("the scroll pointer shows at the right edge of the office");
  }

  // A click on the floor right of the crate: the hero walks there round the crate, not
  // through it, and stands there; the crate is drawn as before.
  void WalkRoundCrate() {
    WaitOffice("the office");
    const Image before = frame_;
    Click(520, 452);
    bool throughCrate = false;
    WaitOrFail("the hero standing right of the crate at (520, 452)", [&] {
      // The crate's foot lies between y 440 and 463: feet seen in that band within its width
      // mean a walk through it.
      const int feet = LowestFigureRow(Rect{372, 380, 40, 95}, before);
      if (feet >= 444 && feet <= 460) throughCrate = true;
      return FigureAt(520, 452) > 0.35 && FigureAt(110, 450) < 0.1;
    });
    if (throughCrate)
      Fail("the hero's feet were seen inside the crate's foot (y 444..460): he walked through it");
    WaitStill("the hero standing still", Rect{480, 250, 80, 210});
    if (Changed(before, Rect{350, 392, 84, 40}, 40) > 0.1)
      Fail(Format(
          "the crate's upper part is drawn differently from before the walk (%.0f%% of it changed)",
          100 * Changed(before, Rect{350, 392, 84, 40}, 40)));
  }

  // A click on Zofia: the hero walks up to her, the two portraits show, her greeting is
  // subtitled, then the three choices; "Who sent you?" and, on a second talk, "Is it about
  // the letter?" each get her reply, after which the portraits go.
  void ZofiaDialogue() {
    WaitOffice("the office");
    const int picks[2] = {0, 2};
    for (int pick : picks) {
      TalkToZofia();
      if (pick == 0) Keep("portraits");
      ChooseAnswer(pick);
      WaitOrFail("the portraits gone at the end of the talk", [&] { return !PortraitsShow(); });
    }
  }

  // "Come back tomorrow.": her reply, then she walks to the window and back to her place,
  // the portraits go, and the hero answers a click on the floor again.
  void ZofiaComeBackTomorrow() {
    WaitOffice("the office");
    TalkToZofia();
    ChooseAnswer(1);
    WaitOrFail("Zofia walking away from her place towards the window",
               [&] { return ZofiaAt(540, 330) < 0.05; });
    WaitOrFail("Zofia at the window (205, 262)", [&] { return ZofiaAt(205, 262) > 0.2; });
    Keep("at-window");
    if (!Wait(limit_, [&] { return ZofiaAt(540, 330) > 0.2; }))
      Fail(Format("waited %.0f s for Zofia back at her place (540, 330) from the window: %s",
                  limit_,
                  ZofiaAt(205, 262) > 0.2 ? "she stays at the window"
                                          : "she is neither there nor at the window"));
    Keep("back-from-window");
    WaitOrFail("the portraits gone at the end of the talk", [&] { return !PortraitsShow(); });
    WalkTo(470, 440, "the hero walking to (470, 440) on a click after the talk");
  }

  // A click on the wall clock stops its hand at twelve, where it stays; the next click sets
  // it going again.
  void ClockStoppedAtTwelve() {
    WaitOffice("the office");
    WaitOrFail("the clock's hand going round", [&] { return ClockHand() >= 0; });
    ClickWithTip(Centre(kOfficeClock).x, Centre(kOfficeClock).y);
    MoveTo(300, 300);
    int hand = -1;
    const bool stopped = Wait(limit_, [&] {
      hand = StillClockHand();
      return hand >= 0;
    });
    if (!stopped)
      Fail(
          Format("waited %.0f s for the clock's hand to stop after a click on it: it goes on round",
                 limit_));
    if (hand != 0)
      Fail(Format("the clock's hand stopped showing hand %d (%s), not twelve", hand, HandName(hand)));
    Keep("at-twelve");
    ClickWithTip(Centre(kOfficeClock).x, Centre(kOfficeClock).y);
    MoveTo(300, 300);
    WaitOrFail("the clock's hand going on from twelve after a second click", [&] {
      const int now = ClockHand();
      return now > 0;
    });
  }

  // A click on the wardrobe: the hero walks into the dark corner, changes his clothes and
  // walks out to (440, 400), in front of the door, drawn whole over it; the next click
  // changes them back.
  void Wardrobe() {
    WaitOffice("the office");
    // His clothes are compared where he comes out, under the same light.
    WalkTo(440, 400, "the hero walking to (440, 400) before the wardrobe");
    const Rgb coat = TorsoColour(440, 400);
    Click(593, 300);
    WaitOrFail("the hero walking into the wardrobe's corner (540, 410)",
               [&] { return FigureAt(540, 410) > 0.3; });
    WaitOrFail("the hero out of the corner at (440, 400)",
               [&] { return FigureAt(440, 400) > 0.35; });
    WaitStill("the hero standing still at (440, 400)", Rect{400, 180, 80, 225});
    const Rgb changed = TorsoColour(440, 400);
    HeadOverDoor("after the wardrobe, standing at (440, 400)", 440, 400);
    Keep("in-front-of-door");
    if (Distance(changed, coat) < 30)
      Fail(
          Format("the hero's clothes after the wardrobe look as before: coat (%d, %d, %d), before "
                 "(%d, %d, %d)",
                 changed.r, changed.g, changed.b, coat.r, coat.g, coat.b));
    Click(593, 300);
    WaitOrFail("the hero walking into the wardrobe's corner again",
               [&] { return FigureAt(540, 410) > 0.3; });
    WaitOrFail("the hero out of the corner at (440, 400) again",
               [&] { return FigureAt(440, 400) > 0.35; });
    WaitStill("the hero standing still at (440, 400)", Rect{400, 180, 80, 225});
    const Rgb back = TorsoColour(440, 400);
    if (Distance(back, coat) > 24)
      Fail(Format(
          "the hero's clothes after the second visit are not his first ones: coat (%d, %d, %d), "
          "first (%d, %d, %d)",
          back.r, back.g, back.b, coat.r, coat.g, coat.b));
  }

  // A click on the key on the floor: the hero walks to it, picks it up, the key leaves the
  // floor and rides on the pointer wherever it moves.
  void KeyOnPointer() {
    WaitOffice("the office");
    if (KeyOnFloor() < 0.8) Fail("the key is not lying on the floor at (176, 300)");
    ClickWithTip(Centre(kOfficeKey).x, Centre(kOfficeKey).y);
    WaitOrFail("the hero walking up to the key (196, 318)", [&] { return FigureAt(196, 318) > 0.3; });
    MoveTo(330, 250);
    if (!Wait(limit_, [&] { return KeyOnFloor() < 0.2; }))
      Fail(
          Format("waited %.0f s for the key gone from the floor: the hero stands at it (%s), the "
                 "key lies there "
                 "(%.0f%% of its picture)",
                 limit_, FigureAt(196, 318) > 0.3 ? "his legs at (196, 318)" : "not at (196, 318)",
                 100 * KeyOnFloor()));
    for (Point p : {Point{330, 250}, Point{480, 380}}) {
      MoveTo(p.x, p.y);
      WaitOrFail(Format("the key drawn on the pointer at (%d, %d)", p.x, p.y),
                 [&] { return HeldAtPointer(refs_.key) > 0.85; });
    }
    Keep("key-on-pointer");
    keyHeld_ = true;
  }

  // The tin under the window: a held key is put away first (the right button opens the
  // inventory screen; a click on an empty cell puts the key there), then a click on the tin
  // walks the hero to it, he takes it, and it shows in the inventory screen (F1).
  void TinIntoInventory() {
    WaitOffice("the office");
    if (keyHeld_) {
      Click(330, 300, 3);
      WaitInventory("the inventory screen on the right button with the key held");
      Click(CellCentre(1).x, CellCentre(1).y);
      // The pointer off the cell, which it would hide.
      MoveTo(CellCentre(7).x, CellCentre(7).y);
      WaitOrFail("the key put into the second cell",
                 [&] { return CellHolds(1, refs_.key) > 0.85; });
      CloseInventory();
      keyHeld_ = false;
      WaitStill("the office standing still after the inventory screen", Rect{150, 100, 300, 250});
    }
    if (TinOnFloor() < 0.8) Fail("the tin is not standing on the floor at (232, 246)");
    ClickWithTip(Centre(kOfficeTin).x, Centre(kOfficeTin).y);
    MoveTo(330, 350);
    WaitOrFail("the hero walking up to the tin (250, 280)", [&] { return FigureAt(250, 280) > 0.3; });
    if (!Wait(limit_, [&] { return TinOnFloor() < 0.2; }))
      Fail(
          Format("waited %.0f s for the tin gone from the floor: the hero stands at it (%s), the "
                 "tin stands there "
                 "(%.0f%% of its picture)",
                 limit_, FigureAt(250, 280) > 0.3 ? "his legs at (250, 280)" : "not at (250, 280)",
                 100 * TinOnFloor()));
    WaitOrFail("the hero's line on the tin subtitled", [&] { return SubtitleShows(); });
    WaitOrFail("the subtitle gone", [&] { return !SubtitleShows(); });
    OpenInventory("F1");
    WaitOrFail("the tin in the inventory screen", [&] { return FindCell(refs_.tin) >= 0; });
    Keep("tin-in-inventory");
    CloseInventory();
  }

  // F1, the key picked up in the inventory screen and used on the tin: the screen closes,
  // the hero says the key fits, and both stay in the inventory.
  void KeyOnTin() {
    WaitOffice("the office");
    OpenInventory("F1");
    int keyCell = -1, tinCell = -1;
    WaitOrFail("the key and the tin in the inventory screen", [&] {
      keyCell = FindCell(refs_.key);
      tinCell = FindCell(refs_.tin);
      return keyCell >= 0 && tinCell >= 0;
    });
    Click(CellCentre(keyCell).x, CellCentre(keyCell).y);
    MoveTo(CellCentre(keyCell).x + 20, CellCentre(keyCell).y + 60);
    WaitOrFail("the key on the pointer in the inventory screen, its cell empty", [&] {
      return HeldAtPointer(refs_.key) > 0.85 && CellHolds(keyCell, refs_.key) < 0.3;
    });
    Click(CellCentre(tinCell).x, CellCentre(tinCell).y);
    WaitOffice("the office after the key was used on the tin");
    WaitOrFail("the hero's line on the opened tin subtitled", [&] { return SubtitleShows(); });
    WaitOrFail("the subtitle gone", [&] { return !SubtitleShows(); });
    OpenInventory("F1");
    WaitOrFail("both the key and the tin still in the inventory screen",
               [&] { return FindCell(refs_.key) >= 0 && FindCell(refs_.tin) >= 0; });
    CloseInventory();
  }

  // A click on the door: the hero walks up to it and knocks, drawn whole in front of it
  // all the while; the door opens and the street shows.
  void DoorToStreet() {
    WaitOffice("the office");
    // Zofia comes in at the door on every visit: the shoes at the door are the hero's once
    // she stands at her place.
    WaitOrFail("Zofia at her place (540, 330)", [&] { return ZofiaAt(540, 330) > 0.2; });
    Click(460, 150);
    // His shoes below the door's foot while he steps in to it and stands there; his upper
    // body, above the middle of his legs, over the closed door in each of those grabs.
    const Rect shoes{448, 234, 24, 14};
    Rect inDoor;
    int atDoor = 0;
    double hidden = 1;
    Image hiddenFrame;
    bool street = false;
    const bool ended = Wait(limit_, [&] {
      if (StreetView() == 0) return street = true;
      if (!OfficeShows() || DiffersFromScene(shoes, refs_.office, 0, {}) < 0.3 ||
          ZofiaAt(540, 330) < 0.2)
        return false;
      // The door leaf swinging open differs from the closed door anyway.
      if (MatchRegion(refs_.office, Rect{kOfficeDoor.x + 44, kOfficeDoor.y + 4, 30, 40}, 2) < 0.9)
        return false;
      const int legs = LegsMiddleAtDoor();
      if (legs < 0) return false;
      ++atDoor;
      const Rect body = UpperBodyOverDoor(legs, 250);
      const double drawn = DiffersFromDoor(body);
      if (drawn < hidden) hidden = drawn, hiddenFrame = frame_, inDoor = body;
      return false;
    });
    if (atDoor == 0)
      Fail("the hero's shoes at the door's foot (460, 250) after a click on the door");
    {
      // The grab where the least of him showed over the door.
      const Image now = frame_;
      frame_ = hiddenFrame;
      Keep("knock");
      frame_ = now;
    }
    if (hidden < 0.35) {
      frame_ = hiddenFrame;
      Fail(
          Format("the door drawn over the hero standing at it (knocking): his upper body's place "
                 "on the door "
                 "(%d..%d, %d..%d) showed only the door (%.0f%% of it the hero) in one of %d grabs",
                 inDoor.x, inDoor.Right(), inDoor.y, inDoor.Bottom(), 100 * hidden, atDoor));
    }
    if (!ended || !street)
      Fail(Format("waited %.0f s for the street after the knock at the door", limit_));
    WaitOrFail("the street's evening sky over the roofs", [&] { return SkyShows(); });
  }

  // The pointer at the street's right edge turns into the scroll pointer; a click there,
  // with the hero left of the street's left scroll point (190, 400) as he comes out of the
  // door, walks him along to its right scroll point (880, 400) while the view scrolls to
  // the street's right end.
  void EdgeScroll() {
    WaitStreet("the street at its left end", [&](int v) { return v == 0; });
    WaitStill("the hero standing still", Rect{0, 150, 640, 260});
    const int heroFrom = StreetFigureX();
    if (heroFrom < 0 || heroFrom >= 190)
      Fail(Format("the hero not found left of x 190 (at %d)", heroFrom));
    MoveTo(600, 300);
    MoveTo(634, 300);
    WaitOrFail("the scroll pointer at the right edge (634, 300)",
               [&] { return ScrollPointerShows(); });
    Click(634, 300);
    WaitStreet("the view scrolled to the right", [&](int v) { return v > 100; });
    WaitStreet("the view at the street's right end", [&](int v) { return v == kStreetMaxView; });
    int heroNow = -1;
    if (!Wait(limit_, [&] {
          const int v = StreetView();
          const int x = StreetFigureX();
          heroNow = v >= 0 && x >= 0 ? v + x : -1;
          return std::abs(heroNow - 880) <= 30;
        }))
      Fail(
          Format("waited %.0f s for the hero walked along to the right scroll point (880, 400): he "
                 "is at x %d",
                 limit_, heroNow));
    WaitStill("the hero standing at the right scroll point", Rect{0, 150, 640, 260});
  }

  // The pointer out of the scroll zones and the street standing still; gives the view's
  // offset.
  int StreetAtRest() {
    LeaveScrollZone();
    int view = -1;
    WaitStreet("the street", [&](int v) {
      view = v;
      return true;
    });
    WaitStill("the street standing still", Rect{0, 150, 640, 260});
    return view;
  }

  // A click on the street lamp: the hero walks to it (430, 390); pigeons fly in a framed
  // window over the roofs, a cat's eyes shine in a doorway, the hero whistles in a film over
  // him, and the street is the street again afterwards.
  void LampFilms() {
    const int view = StreetAtRest();
    Click(kStreetLamp.x + 22 - view, 70);
    double pigeons = 0, cat = 0, whistle = 0;
    int wrongNeon = 0;
    Image wrongFrame;
    const auto neon = [&](int v) {
      const int n = v >= 0 ? NeonWrongPixels(v) : 0;
      if (n > wrongNeon) wrongNeon = n, wrongFrame = frame_;
    };
    // The films play one after another, each for about a second: each grab looks for the
    // next one only, so that the grabs come often enough not to miss one.
    const auto films = [&] {
      const int v = StreetView();
      neon(v);
      // The films cover a part of the street: the view is found from what is left of it.
      const int at = std::max(v, 0);
      if (pigeons < 0.75) {
        pigeons = std::max(pigeons, FindPicture(refs_.roofs, Clip(Rect{320 - at - 150, 0, 300, 80})));
        if (pigeons >= 0.75) Keep("pigeons");
      } else if (cat < 0.8) {
        cat = std::max(cat, CatWindowShare(at));
        if (cat >= 0.8) Keep("cat");
      } else if (whistle < 0.7) {
        // Over the hero, below the street's own evening sky.
        whistle = std::max(whistle, FindPicture(refs_.whistle, Rect{0, 100, 640, 380}));
        if (whistle >= 0.7) Keep("whistle");
      }
      return pigeons >= 0.75 && cat >= 0.8 && whistle >= 0.7;
    };
    if (!Wait(limit_, films))
      Fail(
          Format("the lamp's three films: the pigeons' roofs matched at best %.0f%%, the cat's "
                 "doorway %.0f%%, "
                 "the whistle's sky %.0f%%",
                 100 * pigeons, 100 * cat, 100 * whistle));
    WaitStreet("the street after the films", [&](int v) {
      neon(v);
      return FindPicture(refs_.whistle, Rect{0, 0, 640, 480}) < 0.5;
    });
    // He is seen standing some 35 pixels left of the walk's end point (430, 390) there, his
    // back turned: said, not failed, unless he is farther.
    int standsAt = -1;
    WaitOrFail("the hero standing at the lamp (430, 390)", [&] {
      const int v = StreetView();
      const int x = StreetFigureX();
      standsAt = v >= 0 && x >= 0 ? v + x : -1;
      return standsAt >= 0 && std::abs(standsAt - 430) <= 45;
    });
    if (std::abs(standsAt - 430) > 20)
      std::printf("     note: the hero stands at x %d at the lamp, where the walk ends at 430\n",
                  standsAt);
    if (wrongNeon > 100) {
      frame_ = wrongFrame;  // the screenshot of the failure shows it
      Fail(
          Format("the neon sign's rectangle showed a picture that is none of its own during the "
                 "films: %d pixels "
                 "of a blue-purple sky in it",
                 wrongNeon));
    }
  }

  // The cat's film at its place, (260, 170) in the street: any of its frames is mostly the
  // dark of the doorway of its first one.
  double CatWindowShare(int view) const { return MatchPictureAt(refs_.cat, 260 - view, 170); }

  // The neon sign shows its dark board, its frame and its letters, unlit or lit; a blue
  // sky in its rectangle is a picture that is not its own.
  int NeonWrongPixels(int view) const {
    int n = 0;
    const Rect r = Clip(Rect{kStreetNeon.x - view, kStreetNeon.y, kStreetNeon.w, kStreetNeon.h});
    for (int y = r.y; y < r.Bottom(); ++y)
      for (int x = r.x; x < r.Right(); ++x) {
        const Rgb c = frame_.At(x, y);
        if (c.b >= 90 && c.b - c.r >= 20 && c.r < 80) ++n;
      }
    return n;
  }

  static Rect Clip(const Rect& r) {
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(640, r.Right()), y1 = std::min(480, r.Bottom());
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  // A click on the cafe's sign: the hero walks to it, the night film plays, and the game
  // goes on in the office with the pause menu open, as after every film but the end film;
  // Esc closes it, and with no menu open a click on the floor walks the hero.
  void CafeFilm() {
    // The sign shows at every view offset of the street.
    const int view = StreetAtRest();
    Click(kStreetSign.x + kStreetSign.w / 2 - view, kStreetSign.y + 18);
    WaitOrFail("the night film over the whole screen", [&] { return FilmShows(); });
    Keep("film");
    WaitOffice("the office after the film");
    WaitOrFail("the pause menu open over the office after the film",
               [&] { return PauseMenuShows(); });
    WaitStill("the pause menu drawn", Rect{200, 50, 240, 380});
    Keep("pause-menu");
    Tap(XK_Escape);
    WaitOrFail("the pause menu closed on Esc", [&] { return OfficeClear(); });
    WaitStill("the office standing still", Rect{0, 0, 640, 50});
    if (!OfficeClear())
      Fail(Format("%s over the office after Esc closed the pause menu",
                  PauseMenuShows() ? "the pause menu" : "a window"));
    WalkTo(470, 440, "the hero walking to (470, 440) on a click after the film");
  }

  // F2, the name "Mr. Smith" typed with its capitals and its dot, Enter; F3 lists it.
  void SaveWithDot() {
    WaitOffice("the office");
    Tap(XK_F2);
    WaitOrFail("the save dialog on F2", [&] { return DialogShows(); });
    const std::string name =
        std::getenv("VQ_PLAY_SAVE_NAME") ? std::getenv("VQ_PLAY_SAVE_NAME") : "Mr. Smith";
    int right = NameLineRight();
    for (char c : name) {
      Type(c);
      int now = -1;
      WaitOrFail(Format("'%c' shown in the name line", c), [&] {
        now = NameLineRight();
        return now > right;
      });
      right = now;
    }
    const Mask typed = TextMask(frame_, kDialogNameLine);
    Tap(XK_Return);
    WaitOffice("the office after the save");
    WaitOrFail("the dialog gone after Enter", [&] { return OfficeClear(); });
    Tap(XK_F3);
    WaitOrFail("the load dialog on F3", [&] { return DialogShows(); });
    WaitStill("the load dialog drawn", Rect{100, 150, 440, 240});
    const int row = FindRow(typed);
    Keep("load-list");
    if (row < 0)
      Fail(Format("no row of the load dialog's list reads \"%s\" (%d rows listed)", name.c_str(),
                  RowCount()));
    Tap(XK_Escape);
    WaitOrFail("the load dialog closed on Esc", [&] { return OfficeClear(); });
  }

  // F5 saves quickly; the hero walks elsewhere; F6 loads the quick save: he stands where he
  // stood at F5.
  void QuickSaveLoad() {
    WaitOffice("the office");
    WalkTo(470, 440, "the hero walking to (470, 440) before the quick save");
    // The quick save shows nothing: its file in the save folder says it is done.
    const time_t tapped = time(nullptr);
    Tap(XK_F5);
    WaitOrFail("a quick save file (\"Quick Save ....sav\") written on F5",
               [&] { return QuickSaveSince(tapped); });
    WalkTo(250, 440, "the hero walking to (250, 440) after F5");
    Tap(XK_F6);
    // He stands side-on as he was saved, which fills about a fifth of the box over his legs
    // (facing the front, as in the idle gesture, he fills half of it).
    if (!Wait(limit_, [&] {
          return OfficeShows() && FigureAt(470, 440) > 0.15 && FigureAt(250, 440) < 0.1;
        }))
      Fail(Format(
          "waited %.0f s after F6 for the hero back at (470, 440), where he stood at F5: %s",
          limit_,
          FigureAt(250, 440) > 0.15 ? "he still stands at (250, 440)" : "he is at neither place"));
    Keep("standing-after-f6");
  }

  // A quick save in the sample's save folder written at that time or later.
  bool QuickSaveSince(time_t since) const {
    const std::string folder = saves_ + "/SAVEGAME";
    bool found = false;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (name.rfind("Quick Save ", 0) == 0 && stat((folder + "/" + name).c_str(), &st) == 0 &&
            st.st_mtime >= since - 1)
          found = true;
      }
      closedir(d);
    }
    return found;
  }

  // The door out again (the key was taken earlier in the story): the street.
  void BackToStreet() {
    WaitOffice("the office");
    Click(460, 150);
    WaitStreet("the street after the door", [&](int view) { return view == 0; });
  }

  // The dark gateway past the bookshop: the hero walks there and the game-over menu shows;
  // its "CONTINUE" brings the street back.
  void DeadEnd() {
    int view = ScrollStreetToEnd();
    Click(kStreetDeadEnd.x + 20 - view, 180);
    WaitOrFail("the game-over menu", [&] { return GameOverMenuShows(); });
    Keep("game-over-menu");
    Click(318, 165);
    const bool back = Wait(limit_, [&] { return StreetView() >= 0 && !GameOverMenuShows(); });
    // Which of the two failed tells a click the menu never took from a reload that stalled.
    if (!back && GameOverMenuShows())
      Fail(Format("waited %.0f s for the street after \"CONTINUE\": the game-over menu still "
                  "shows, so the click on it was not taken",
                  limit_));
    if (!back) Fail(Format("waited %.0f s for the street after \"CONTINUE\"", limit_));
  }

  // A quick save and load in the office, out through the door, a click just outside the
  // window's right edge and one at the edge inside it, which scrolls the street, then the
  // dark gateway: the game-over menu shows the pointer over it and takes a click on its
  // "Exit". Then the gateway again and again, each press timed against the neon sign's round
  // (below), each menu showing the pointer and taking its click; the last one's "CONTINUE"
  // brings the street back, and its door the office.
  void DeadEndAfterOutsideClick() {
    WaitOffice("the office");
    WaitOrFail("Zofia at her place (540, 330)", [&] { return ZofiaAt(540, 330) > 0.2; });
    const time_t tapped = time(nullptr);
    Tap(XK_F5);
    WaitOrFail("a quick save file written on F5", [&] { return QuickSaveSince(tapped); });
    Tap(XK_F6);
    WaitOffice("the office after F6");
    WaitOrFail("Zofia at her place after F6", [&] { return ZofiaAt(540, 330) > 0.2; });
    Click(460, 150);
    WaitStreet("the street after the door", [](int v) { return v == 0; });
    WaitStill("the hero standing still", Rect{0, 150, 640, 260});
    Click(643, 300);
    Click(634, 300);
    WaitStreet("the view at the street's right end", [](int v) { return v == kStreetMaxView; });
    const Point gate{kStreetDeadEnd.x + 20 - kStreetMaxView + 9, 180 + 12};
    Click(gate.x, gate.y);
    WaitOrFail("the game-over menu", [&] { return GameOverMenuShows(); });
    Keep("game-over-menu");
    AnswerGameOverMenu("the first game-over menu", false);
    TimedGateTries(gate);
    WaitStreet("the street at its left end after \"CONTINUE\"", [](int v) { return v == 0; });
    WaitStill("the street standing still", Rect{0, 150, 640, 260});
    Click(Centre(kStreetDoor).x, 170);
    WaitOffice("the office through the street's door");
    WaitOrFail("Zofia at her place in the office", [&] { return ZofiaAt(540, 330) > 0.2; });
  }

  // The menu standing still; the pointer moved onto a button must be drawn there, and the
  // click on it must close the menu. "Exit" keeps the street as it is; "CONTINUE" loads it.
  void AnswerGameOverMenu(const std::string& which, bool continueGame) {
    WaitStill(which + " standing still", Rect{200, 100, 240, 280});
    const Image menu = frame_;
    const Point button = continueGame ? Point{318, 165} : Point{318, 336};
    const Rect round{button.x - 25, button.y - 25, 50, 50};
    MoveTo(button.x, button.y);
    const bool pointer = Wait(5, [&] { return Changed(menu, round, 40) > 0.02; });
    if (continueGame) Keep("game-over-menu-pointer");
    if (!pointer)
      Fail(Format("the pointer drawn over %s at (%d, %d)", which.c_str(), button.x, button.y));
    Click(button.x, button.y);
    if (!Wait(limit_, [&] { return StreetView() >= 0 && !GameOverMenuShows(); }))
      Fail(Format("waited %.0f s for the street after a click on %s's \"%s\"%s", limit_,
                  which.c_str(), continueGame ? "CONTINUE" : "Exit",
                  GameOverMenuShows() ? ": the menu still shows, so the click was not taken" : ""));
  }

  // The neon sign's macro runs at each round of its film and holds the input for the frame
  // it runs in: the pointer is hidden in that frame, a blink that a grab of the pointer's
  // place sees every round (the sign itself is off the screen here). The gateway's macro
  // gives the pointer back and opens the menu in its next step; a menu that opens in the frame
  // after a blink opens before any frame has given the pointer back. So the presses are timed
  // from the blinks: the menu's delay after a press is taken from a first try, and the later
  // tries aim the menu a little after the next blink, a few milliseconds later each time.
  void TimedGateTries(const Point& gate) {
    constexpr int kTries = 20;
    constexpr double kStep = 0.004;
    const Rect place{gate.x - 24, gate.y - 24, 48, 48};
    double lead = -1, round = 10;
    Image bare;
    for (int k = 0; k <= kTries; ++k) {
      // The blinks against the place as it shows with the pointer on the road, which is
      // grabbed again when none shows (a passer-by may have stood there). The first try
      // takes the round.
      std::vector<double> blinks;
      const size_t enough = k == 0 ? 3 : 1;
      for (int look = 0; look < 4 && blinks.size() < enough; ++look) {
        if (bare.Empty() || look > 0) {
          MoveTo(400, 420);
          WaitStill("the street standing still", Rect{0, 150, 640, 260});
          if (!x_.Grab(bare, place.x, place.y, place.w, place.h)) Fail("a grab of the gateway");
        }
        MoveTo(gate.x, gate.y);
        WaitPointerSettled();
        blinks = PointerBlinks(place, bare, 1.5, enough);
      }
      if (blinks.size() < enough)
        Fail(Format("the pointer's blink at each round of the neon sign (%zu seen in 1.5 s)",
                    blinks.size()));
      for (size_t i = 1; i < blinks.size(); ++i) round = std::min(round, blinks[i] - blinks[i - 1]);
      // The first try presses at once and gives the lead; the others aim the menu.
      if (k > 0) {
        double pressAt = blinks.back() + 0.016 + kStep * (k - 1) - lead;
        while (pressAt < Now() + 0.05) pressAt += round;
        SleepFor(pressAt - Now());
      }
      x_.Button(1, true);
      const double pressed = Now();
      SleepFor(0.08);
      x_.Button(1, false);
      // Grabbed without a pause, so that the lead is known to a few milliseconds.
      Image menuPart;
      double shown = -1;
      while (shown < 0 && Now() < pressed + limit_ && game_.Running())
        if (x_.Grab(menuPart, 240, 150, 160, 170) && MenuPartShows(menuPart)) shown = Now();
      if (shown < 0)
        Fail(Format("the game-over menu after a timed click on the gateway (try %d)", k + 1));
      if (k == 0) lead = shown - pressed;
      AnswerGameOverMenu(Format("the game-over menu of try %d, %.0f ms after its press", k + 1,
                                1000 * (shown - pressed)),
                         k == kTries);
    }
  }

  // The times at which the pointer's place showed without it, once a blink, up to `enough`.
  std::vector<double> PointerBlinks(const Rect& place, const Image& bare, double seconds,
                                    size_t enough) {
    std::vector<double> blinks;
    const double end = Now() + seconds;
    bool hidden = false;
    Image part;
    while (Now() < end && blinks.size() < enough) {
      if (!x_.Grab(part, place.x, place.y, place.w, place.h)) continue;
      int differ = 0;
      for (int y = 0; y < part.h; ++y)
        for (int x = 0; x < part.w; ++x) differ += Distance(part.At(x, y), bare.At(x, y)) > 24;
      const bool now = differ * 100 < part.w * part.h * 2;
      if (now && !hidden) blinks.push_back(Now());
      hidden = now;
    }
    return blinks;
  }

  // The game-over menu's buttons in a grab of (240, 150, 160, 170).
  static bool MenuPartShows(const Image& part) {
    int blue = 0;
    for (int y = 0; y < part.h; ++y)
      for (int x = 0; x < part.w; ++x) blue += IsLetterOutline(part.At(x, y));
    return blue > 300;
  }

  // The way out at the street's right end: the end film with its credits, then the front
  // end again with its title cards and its menu.
  void EndFilm() {
    int view = ScrollStreetToEnd();
    Click(kStreetEnd.x + 40 - view, 420);
    WaitOrFail("the end film", [&] { return FilmShows(); });
    Keep("film");
    WaitOrFail(
        "the first title card after the end film", [&] { return MatchWhole(refs_.cards[0]) > 0.9; },
        limit_ * 2);
    Keep("title-card");
    WaitMenu("the front end's menu after the end film");
  }

  // Clicks on the floor given at once after the pointer's move, as a quick hand moves and
  // clicks in one motion: the press right after the move, held 10 or 80 ms, some after a
  // storm of moves and 50 ms; first on a quiet machine, then beside a CPU load on half the cores.
  // Each click walks the hero to the point under the pointer's tip, never leaves him where the
  // pointer was before the move. Not part of the whole story: VQ_PLAY_FROM=quick_clicks.
  void QuickClicks() {
    WaitOffice("the office");
    // Two floor points left of the crate, far apart, where the tip of the pointer is put.
    const Point points[2] = {{330, 445}, {130, 445}};
    WalkTo(points[1].x + 9, points[1].y + 12, "the hero walking to the first point");
    int from = 1;
    const auto clickAt = [&](int k, const char* load) {
      const Point to = points[1 - from], at = points[from];
      const bool storm = k % 4 == 3;
      if (storm) {
        x_.Storm(pointerX_, pointerY_, 2000);
        SleepFor(0.05);
      }
      // The X pointer's point is the tip's 9 and 12 pixels down and right.
      x_.JumpTo(to.x + 9, to.y + 12);
      pointerX_ = to.x + 9;
      pointerY_ = to.y + 12;
      if (storm) SleepFor(0.05);
      x_.Button(1, true);
      SleepFor(k % 2 == 0 ? 0.01 : 0.08);
      x_.Button(1, false);
      const std::string what =
          Format("click %d %s (%s, %s after the move, held %d ms): the hero walking from (%d, %d) "
                 "to the tip's point (%d, %d)",
                 k + 1, load, storm ? "after 2,000 moves" : "a single jump",
                 storm ? "50 ms" : "at once", k % 2 == 0 ? 10 : 80, at.x, at.y, to.x, to.y);
      if (!Wait(30, [&] { return FigureAt(to.x, to.y) > 0.35 && FigureAt(at.x, at.y) < 0.1; })) {
        Fail(Format("waited 30 s for %s: figure at the old point %.0f%%, at the tip's point %.0f%%",
                    what.c_str(), 100 * FigureAt(at.x, at.y), 100 * FigureAt(to.x, to.y)));
      }
      WaitStill(what + ", standing still", Rect{to.x - 50, to.y - 230, 100, 235});
      if (k == 0) Keep(Format("first-%s", load[0] == 'o' ? "quiet" : "loaded").c_str());
      from = 1 - from;
    };
    for (int k = 0; k < kQuietQuickClicks; ++k) clickAt(k, "on a quiet machine");
    Keep("quiet");
    Load load;
    for (int k = 0; k < kLoadedQuickClicks; ++k) clickAt(k, "beside the CPU load");
    Keep("loaded");
  }

  // The window closed at the menu: "OK. Bye!" and exit code 1.
  void CloseWindow() {
    WaitMenu("the front end's menu");
    x_.Close();
    if (!game_.WaitEnd(limit_)) Fail("the game still running after the window's close request");
    const auto code = game_.ExitCode();
    if (!code || *code != 1)
      Fail("the closed game ended with " + game_.Ending() + ", want exit code 1");
    std::string out = game_.Output();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out != "OK. Bye!") Fail("the closed game printed \"" + out + "\", want \"OK. Bye!\"");
  }

 private:
  // ------------------------------------------------------------ starting states

  void StartGame() {
    game_.Stop();
    game_.Start();
    Window w = 0;
    if (!Wait(
            limit_, [&] { return (w = x_.FindGameWindow(game_.Pid())) != 0; }, false))
      Fail("the game's window \"Vosk Quorvan\"");
    x_.Use(w);
    WaitOrFail("the window's picture", [&] { return true; });
    x_.MoveTo(320, 240);
  }

  void Enter(Entry entry) {
    if (entry == Entry::Fresh) return;
    StartGame();
    WaitMenu("the front end's menu (the run's start)");
    if (entry == Entry::Menu) return;
    if (entry == Entry::Office) {
      SetUpClick(kMenuX, kMenuNewGameY, "\"New game\"", [&] { return OfficeShows(); });
      WaitOrFail("the hero standing by the palm (the run's start)",
                 [&] { return FigureAt(110, 450) > 0.35; });
      WaitOrFail("Zofia at her place (the run's start)", [&] { return ZofiaAt(540, 330) > 0.2; });
      return;
    }
    SetUpClick(kMenuX, kMenuLoadGameY, "\"Load game\"", [&] { return DialogShows(); });
    WaitStill("the load dialog drawn", Rect{100, 150, 440, 240});
    // The rows are in the order of their names: "The street.sav" is the last of the sample's.
    const int rows = RowCount();
    if (rows < 1) Fail("the load dialog lists no save (the run's start)");
    const int y = kDialogFirstRowY + (rows - 1) * kDialogRowStep;
    SetUpClick(170, y, "the load dialog's last row", [&] {
      return MaskMatch(TextMask(frame_, kDialogNameLine), RowMask(rows - 1)) > 0.8;
    });
    SetUpClick(kDialogOkX, kDialogOkY, "the load dialog's \"Ok\"",
               [&] { return StreetView() >= 0; });
    if (entry == Entry::OfficeWithItems || entry == Entry::StreetFromOffice) {
      WaitStill("the street standing still", Rect{0, 150, 640, 260});
      const int view = StreetView();
      SetUpClick(Centre(kStreetDoor).x - view, 170, "the street's door",
                 [&] { return OfficeShows(); });
      WaitOrFail("the hero standing by the palm (the run's start)",
                 [&] { return FigureAt(110, 450) > 0.35; });
      WaitOrFail("Zofia at her place (the run's start)", [&] { return ZofiaAt(540, 330) > 0.2; });
    }
    if (entry == Entry::StreetFromOffice) {
      WaitStill("the office standing still", Rect{0, 0, 640, 60});
      SetUpClick(460, 150, "the office's door", [&] { return StreetView() == 0; });
    }
  }

  // A click of the set-up before the first step, clicked again when nothing answers it:
  // a lost click there only delays the run, and is said.
  void SetUpClick(int x, int y, const std::string& what, const std::function<bool()>& answered) {
    for (int tries = 0; tries < 3; ++tries) {
      if (tries > 0)
        std::printf("     note: a click on %s got no answer within %.0f s; clicked again\n",
                    what.c_str(), limit_ / 2);
      Click(x, y);
      if (Wait(limit_ / 2, answered)) return;
      if (!game_.Running()) break;
    }
    Fail("the answer to a click on " + what + " (the run's start)");
  }

  // ------------------------------------------------------------ input

  void MoveTo(int x, int y) {
    x_.MoveTo(x, y);
    pointerX_ = x;
    pointerY_ = y;
  }

  // A click as a hand gives it: the pointer there, the button held 80 ms.
  // The game's pointer acts at its drawn arrow's tip, 9 and 12 pixels up and left of the X
  // pointer: a player aiming at a small thing puts the tip on it.
  void ClickWithTip(int x, int y) { Click(x + 9, y + 12); }

  void Click(int x, int y, unsigned int button = 1) {
    MoveTo(x, y);
    WaitPointerSettled();
    x_.Button(button, true);
    SleepFor(0.08);
    x_.Button(button, false);
  }

  // The pointer drawn still where it rests. Moved onto something of another verb, it shrinks
  // away and grows back as the new verb's pointer over a few frames; a player clicks once
  // he sees the new pointer, not in the middle of the change (a click given then acts at
  // the game's last pointer point, not at this one). Three grabs in a row the same round
  // the pointer; an animation under it that never rests lets the click go after 3 s.
  void WaitPointerSettled() {
    const Rect r = Clip(Rect{pointerX_ - 24, pointerY_ - 24, 56, 56});
    Image last;
    int same = 0;
    Wait(3, [&] {
      if (!last.Empty() && Changed(last, r) < 0.002)
        ++same;
      else
        same = 0;
      last = frame_;
      return same >= 2;
    });
  }

  // A key tapped for 10 ms (VQ_PLAY_TAP_MS gives another length, to try later steps while
  // short taps are lost).
  void Tap(KeySym sym) {
    x_.Key(sym, true);
    SleepFor(tapSeconds_);
    x_.Key(sym, false);
  }

  void Type(char c) {
    KeySym sym = XK_space;
    bool shift = false;
    if (c >= 'a' && c <= 'z') sym = XK_a + (c - 'a');
    if (c >= 'A' && c <= 'Z') sym = XK_a + (c - 'A'), shift = true;
    if (c == '.') sym = XK_period;
    if (shift) {
      x_.Key(XK_Shift_L, true);
      SleepFor(0.03);
    }
    Tap(sym);
    if (shift) {
      SleepFor(0.03);
      x_.Key(XK_Shift_L, false);
    }
  }

  // ------------------------------------------------------------ waiting

  // Grabs the screen until the condition holds, up to the limit. A game that has ended ends
  // the wait at once.
  bool Wait(double seconds, const std::function<bool()>& condition, bool needFrame = true) {
    const double end = Now() + seconds;
    for (;;) {
      const bool grabbed = x_.Current() != 0 && x_.Grab(frame_);
      if (grabbed && trace_ && Now() >= nextTrace_) {
        nextTrace_ = Now() + 0.25;
        WritePng(shots_ + Format("/trace/%02d-%s-%04d.png", index_, current_.c_str(), traced_++),
                 frame_);
      }
      if ((grabbed || !needFrame) && condition()) return true;
      if (!game_.Running()) return false;
      if (Now() >= end) return false;
      SleepFor(0.04);
    }
  }

  void WaitOrFail(const std::string& what, const std::function<bool()>& condition,
                  double seconds = 0) {
    if (!Wait(seconds > 0 ? seconds : limit_, condition))
      Fail(Format("waited %.0f s for %s", seconds > 0 ? seconds : limit_, what.c_str()));
  }

  // The rectangle unchanged over four grabs a quarter of a second apart.
  void WaitStill(const std::string& what, const Rect& r) {
    Image last;
    int same = 0;
    WaitOrFail(what, [&] {
      if (!last.Empty() && Changed(last, r) < 0.002)
        ++same;
      else
        same = 0;
      last = frame_;
      SleepFor(0.25);
      return same >= 3;
    });
  }

  // The menu's window blends in over the dissolved picture; its buttons answer once it is
  // whole, when a player sees it stand still.
  void WaitMenu(const std::string& what) {
    WaitOrFail(
        what, [&] { return MenuShows() && MatchRegion(refs_.menu, kMenuWindow, 4) < 0.5; },
        limit_ * 2);
    WaitStill(what + ", its window whole", kMenuWindow);
  }

  void WaitOffice(const std::string& what) {
    WaitOrFail(what, [&] { return OfficeShows(); });
  }

  void WaitStreet(const std::string& what, const std::function<bool(int)>& view) {
    WaitOrFail(what, [&] {
      const int v = StreetView();
      return v >= 0 && view(v);
    });
  }

  void WaitInventory(const std::string& what) {
    WaitOrFail(what, [&] { return InventoryShows(); });
  }

  bool InventoryShows() const {
    return MatchRegion(refs_.inventory[0], Rect{0, 0, 640, 480}, 8) > 0.8 ||
           MatchRegion(refs_.inventory[1], Rect{0, 0, 640, 480}, 8) > 0.8;
  }

  // The pointer first beside the grid, where it hides no cell.
  void OpenInventory(const char* how) {
    MoveTo(330, 440);
    Tap(XK_F1);
    WaitInventory(Format("the inventory screen on %s", how));
  }

  // F1 again closes the screen, as it opened it.
  void CloseInventory() {
    Tap(XK_F1);
    WaitOrFail("the inventory screen closed on F1",
               [&] { return !InventoryShows() && (OfficeShows() || StreetView() >= 0); });
  }

  void WalkTo(int x, int y, const std::string& what) {
    Click(x, y);
    WaitOrFail(what, [&] { return FigureAt(x, y) > 0.35; });
    WaitStill(what + ", standing still", Rect{x - 50, y - 230, 100, 235});
  }

  void TalkToZofia() {
    WaitOrFail("Zofia at her place (540, 330)", [&] { return ZofiaAt(540, 330) > 0.2; });
    WaitStill("Zofia standing still at her place", Rect{500, 150, 80, 185});
    Click(540, 262);
    WaitOrFail("the two portraits at the top corners", [&] { return PortraitsShow(); });
    WaitOrFail("Zofia's greeting subtitled", [&] { return SubtitleShows(); });
    WaitOrFail("the three choices of the answer", [&] { return ChoiceLines() == 3; });
  }

  void ChooseAnswer(int k) {
    const int y = kChoiceFirstY + k * kChoiceStep;
    MoveTo(kChoiceX, y);
    WaitOrFail(Format("choice %d lit under the pointer", k + 1), [&] { return ChoiceLit(k); });
    Click(kChoiceX, y);
    WaitOrFail("the choices gone after the click", [&] { return ChoiceLines() == 0; });
    WaitOrFail("the hero's chosen line or Zofia's reply subtitled",
               [&] { return SubtitleShows(); });
  }

  // ------------------------------------------------------------ what the screen shows

  // The fraction of a grid of points (every `step` pixels) in r that match the picture (at
  // the view offset) within a small tolerance; keyed points of the picture do not count.
  double MatchRegion(const Image& picture, const Rect& r, int step, int view = 0) const {
    int n = 0, same = 0;
    for (int y = r.y; y < r.Bottom(); y += step)
      for (int x = r.x; x < r.Right(); x += step) {
        const int px = x + view;
        if (px < 0 || px >= picture.w || y >= picture.h || !picture.Opaque(px, y)) continue;
        ++n;
        if (Distance(frame_.At(x, y), picture.At(px, y)) <= 10) ++same;
      }
    return n ? double(same) / n : 0;
  }

  double MatchWhole(const Image& picture) const {
    return MatchRegion(picture, Rect{0, 0, 640, 480}, 6);
  }

  bool MenuShows() const { return MatchRegion(refs_.menu, Rect{0, 0, 640, 180}, 5) > 0.7; }

  // The office's background showing (figures, elements and the pointer hide a part of it);
  // a dialog or the pause menu darkens it.
  bool OfficeShows() const {
    // The left wall below the portrait's corner, the ceiling between the portraits, the
    // floor's right front corner.
    return MatchRegion(refs_.office, Rect{0, 140, 80, 80}, 4) > 0.8 &&
           MatchRegion(refs_.office, Rect{140, 0, 360, 24}, 4) > 0.8 &&
           MatchRegion(refs_.office, Rect{560, 380, 80, 100}, 4) > 0.6;
  }

  // No window over the office's middle.
  bool OfficeClear() const {
    return OfficeShows() && MatchRegion(refs_.office, Rect{100, 0, 200, 50}, 3) > 0.85 &&
           MatchRegion(refs_.office, Rect{100, 160, 60, 60}, 3) > 0.85;
  }

  // The street's view offset, or -1 when the street does not show. The pavement's row and
  // the sky above the houses pin it.
  int StreetView() const {
    int best = -1;
    double bestMatch = 0;
    for (int v = 0; v <= kStreetMaxView; v += 4) {
      const double m = MatchRegion(refs_.street, Rect{0, 0, 640, 480}, 24, v);
      if (m > bestMatch) bestMatch = m, best = v;
    }
    if (best < 0 || bestMatch < 0.6) return -1;
    int fine = best;
    for (int v = std::max(0, best - 4); v <= std::min(kStreetMaxView, best + 4); ++v) {
      const double m = MatchRegion(refs_.street, Rect{0, 0, 640, 480}, 7, v);
      if (m > bestMatch || v == best) {
        if (v != best && m <= bestMatch) continue;
        bestMatch = m;
        fine = v;
      }
    }
    return fine;
  }

  // The sky's gradient at the top of the street, where no house stands.
  bool SkyShows() const {
    const int v = StreetView();
    return v >= 0 && MatchRegion(refs_.street, Rect{200, 0, 100, 30}, 2, v) > 0.9;
  }

  // Of the pixels of r beside the scene's elements, the fraction that differ from the
  // scene's background: a figure over it.
  double DiffersFromScene(const Rect& r, const Image& scene, int view,
                          const std::vector<Rect>& beside) const {
    int n = 0, differ = 0;
    for (int y = std::max(0, r.y); y < std::min(480, r.Bottom()); y += 2)
      for (int x = std::max(0, r.x); x < std::min(640, r.Right()); x += 2) {
        bool hidden = false;
        for (const Rect& e : beside)
          if (x + view >= e.x - 2 && x + view < e.Right() + 2 && y >= e.y - 2 && y < e.Bottom() + 2)
            hidden = true;
        if (hidden || x + view >= scene.w) continue;
        ++n;
        if (Distance(frame_.At(x, y), scene.At(x + view, y)) > 30) ++differ;
      }
    return n ? double(differ) / n : 0;
  }

  // A standing figure whose feet are at (x, y) in the office: its legs fill a narrow box
  // above the feet (its height scaled with y, as the perspective scales him).
  double FigureAt(int x, int y, double scaleFloor = 0) const {
    const double scale = std::max(scaleFloor, y / 480.0);
    const int legs = int(80 * scale), half = int(12 * scale);
    const Rect box{x - half, y - legs, 2 * half, legs - 4};
    return DiffersFromScene(box, refs_.office, 0, {});
  }

  // Zofia's green coat at her place (feet at (x, y)).
  double ZofiaAt(int x, int y) const {
    const double scale = y / 480.0;
    const Rect box{x - int(20 * scale), y - int(170 * scale), int(40 * scale), int(100 * scale)};
    int n = 0, coat = 0;
    for (int yy = std::max(0, box.y); yy < box.Bottom(); ++yy)
      for (int xx = std::max(0, box.x); xx < std::min(640, box.Right()); ++xx) {
        ++n;
        const Rgb c = frame_.At(xx, yy);
        if (IsZofiasCoat(c)) ++coat;
      }
    return n ? double(coat) / n : 0;
  }

  // Her coat is green, (32, 80, 65) from the front and (16, 48, 32) from behind.
  static bool IsZofiasCoat(const Rgb& c) {
    return c.g >= c.r + 25 && c.g >= c.b + 10 && c.g >= 40 && c.r < 80;
  }

  // The lowest row in r where the figure differs from the earlier screen.
  int LowestFigureRow(const Rect& r, const Image& before) const {
    for (int y = r.Bottom() - 1; y >= r.y; --y) {
      int differ = 0;
      for (int x = r.x; x < r.Right(); ++x)
        if (Distance(frame_.At(x, y), before.At(x, y)) > 30) ++differ;
      if (differ >= 4) return y;
    }
    return -1;
  }

  double Changed(const Image& before, const Rect& r, int tolerance = 8) const {
    int n = 0, differ = 0;
    for (int y = std::max(0, r.y); y < std::min(480, r.Bottom()); ++y)
      for (int x = std::max(0, r.x); x < std::min(640, r.Right()); ++x) {
        ++n;
        if (Distance(frame_.At(x, y), before.At(x, y)) > tolerance) ++differ;
      }
    return n ? double(differ) / n : 0;
  }

  // The part of the door where the upper body of a figure standing at (x, y) is drawn, or
  // an empty rectangle where he is not in front of the door.
  static Rect UpperBodyOverDoor(int x, int y) {
    const double scale = y / 480.0;
    const int height = int(250 * scale);
    const Rect upper{x - int(14 * scale), y - height + int(10 * scale), int(28 * scale),
                     int(height * 0.45)};
    const int x0 = std::max(upper.x, kOfficeDoor.x), y0 = std::max(upper.y, kOfficeDoor.y);
    const int x1 = std::min(upper.Right(), kOfficeDoor.Right()),
              y1 = std::min(upper.Bottom(), kOfficeDoor.Bottom());
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  // The hero standing at (x, y) drawn in front of the door, his head and shoulders over it,
  // at each of several grabs.
  void HeadOverDoor(const std::string& when, int x, int y) {
    const Rect inDoor = UpperBodyOverDoor(x, y);
    if (inDoor.w <= 0 || inDoor.h <= 0) return;
    for (int k = 0; k < 6; ++k) {
      if (k > 0) SleepFor(0.25);
      if (!x_.Grab(frame_)) Fail("the window's picture");
      const double drawn = DiffersFromDoor(inDoor);
      if (drawn < 0.35)
        Fail(
            Format("%s: the hero's upper body in front of the door (%d..%d, %d..%d) not drawn: "
                   "only %.0f%% of "
                   "it differs from the door",
                   when.c_str(), inDoor.x, inDoor.Right(), inDoor.y, inDoor.Bottom(), 100 * drawn));
    }
  }

  // The middle of the legs of a figure at the office door's foot: the columns between the
  // door's frame and Zofia's place where his legs (y 205..245) differ from the office; -1
  // where none do.
  int LegsMiddleAtDoor() const {
    long sum = 0, n = 0;
    for (int x = 405; x < 508; ++x) {
      int rows = 0;
      for (int y = 205; y < 246; ++y)
        if (Distance(frame_.At(x, y), refs_.office.At(x, y)) > 30) ++rows;
      if (rows >= 8) sum += x, ++n;
    }
    return n >= 4 ? int(sum / n) : -1;
  }

  // The door as the office shows it when nobody stands before it: the background under the
  // leaf's first frame, which is the closed door painted the same.
  double DiffersFromDoor(const Rect& r) const { return DiffersFromScene(r, refs_.office, 0, {}); }

  // The average colour of the coat of a figure standing with his feet at (x, y): a narrow
  // box over his chest.
  Rgb TorsoColour(int x, int y) const {
    const double scale = y / 480.0;
    const Rect box{x - int(8 * scale), y - int(175 * scale), int(16 * scale), int(55 * scale)};
    long r = 0, g = 0, b = 0, n = 0;
    for (int yy = box.y; yy < box.Bottom(); ++yy)
      for (int xx = box.x; xx < box.Right(); ++xx) {
        const Rgb c = frame_.At(xx, yy);
        r += c.r, g += c.g, b += c.b, ++n;
      }
    if (!n) return {};
    return {int(r / n), int(g / n), int(b / n)};
  }

  // The hand the clock shows (0 twelve, then clockwise), or -1 when its picture is none of
  // its hands.
  int ClockHand() const {
    int best = -1;
    double bestMatch = 0.9;
    for (int h = 0; h < 8; ++h) {
      const double m = MatchPictureAt(refs_.clock[h], kOfficeClock.x, kOfficeClock.y);
      if (m > bestMatch) bestMatch = m, best = h;
    }
    return best;
  }

  // The hand the clock shows when it has shown it over two seconds of grabs, else -1.
  int StillClockHand() {
    const int hand = ClockHand();
    if (hand < 0) return -1;
    const double end = Now() + 2.0;
    while (Now() < end) {
      SleepFor(0.1);
      if (!x_.Grab(frame_) || ClockHand() != hand) return -1;
    }
    return hand;
  }

  static const char* HandName(int hand) {
    static const char* names[8] = {"twelve", "half past one",   "three", "half past four",
                                   "six",    "half past seven", "nine",  "half past ten"};
    return hand >= 0 && hand < 8 ? names[hand] : "none";
  }

  double MatchPictureAt(const Image& picture, int x0, int y0) const {
    int n = 0, same = 0;
    for (int y = 0; y < picture.h; ++y)
      for (int x = 0; x < picture.w; ++x) {
        if (!picture.Opaque(x, y) || x0 + x < 0 || x0 + x >= 640 || y0 + y < 0 || y0 + y >= 480)
          continue;
        ++n;
        if (Distance(frame_.At(x0 + x, y0 + y), picture.At(x, y)) <= 12) ++same;
      }
    return n ? double(same) / n : 0;
  }

  // The best match of the picture at any place in the area.
  double FindPicture(const Image& picture, const Rect& area) const {
    double best = 0;
    for (int y = area.y; y <= area.Bottom() - picture.h; ++y)
      for (int x = area.x; x <= area.Right() - picture.w; ++x) {
        // A quick look at a few pixels first.
        int seen = 0, same = 0;
        for (int k = 0; k < picture.w * picture.h && seen < 12; k += 7) {
          const int px = k % picture.w, py = k / picture.w;
          if (!picture.Opaque(px, py)) continue;
          ++seen;
          if (Distance(frame_.At(x + px, y + py), picture.At(px, py)) <= 12) ++same;
        }
        if (seen && same * 2 < seen) continue;
        best = std::max(best, MatchPictureAt(picture, x, y));
      }
    return best;
  }

  double KeyOnFloor() const { return MatchPictureAt(refs_.key, kOfficeKey.x, kOfficeKey.y); }
  double TinOnFloor() const { return MatchPictureAt(refs_.tin, kOfficeTin.x, kOfficeTin.y); }

  // The held item's picture near the pointer.
  double HeldAtPointer(const Image& item) const {
    const Rect area{pointerX_ - 60, pointerY_ - 45, 120, 90};
    const Rect clipped{std::max(0, area.x), std::max(0, area.y),
                       std::min(640, area.Right()) - std::max(0, area.x),
                       std::min(480, area.Bottom()) - std::max(0, area.y)};
    return FindPicture(item, clipped);
  }

  // An item's icon in a cell of the inventory screen (the icon is the item's picture).
  double CellHolds(int cell, const Image& item) const {
    const Point c = CellCentre(cell);
    return FindPicture(item, Rect{c.x - 24, c.y - 26, 48, 52});
  }

  int FindCell(const Image& item) const {
    for (int cell = 0; cell < 15; ++cell)
      if (CellHolds(cell, item) > 0.85) return cell;
    return -1;
  }

  // The portraits' frames in the top corners: they hide the ceiling's corners.
  bool PortraitsShow() const {
    return MatchRegion(refs_.office, Rect{0, 0, 120, 120}, 4) < 0.3 &&
           MatchRegion(refs_.office, Rect{520, 0, 120, 120}, 4) < 0.3;
  }

  // Subtitles and the choices have their letters outlined in a black with a touch of blue
  // (0x0001), which nothing else in the scenes is drawn in.
  static bool IsTextOutline(const Rgb& c) { return c.r < 4 && c.g < 4 && c.b >= 4 && c.b <= 12; }

  int TextOutlinePixels(const Rect& r) const {
    int n = 0;
    for (int y = std::max(0, r.y); y < std::min(480, r.Bottom()); ++y)
      for (int x = std::max(0, r.x); x < std::min(640, r.Right()); ++x)
        if (IsTextOutline(frame_.At(x, y))) ++n;
    return n;
  }

  // A subtitle anywhere on the screen, the choices' corner left out while they show.
  bool SubtitleShows() const {
    const int all = TextOutlinePixels(Rect{0, 0, 640, 480});
    const int choices = ChoiceLines() > 0 ? TextOutlinePixels(kChoiceArea) : 0;
    return all - choices > 100;
  }

  // The dialogue's choices: yellow lines at the bottom left.
  int ChoiceLines() const {
    int lines = 0;
    for (int k = 0; k < 3; ++k)
      if (ChoicePixels(k) > 20) ++lines;
    return lines;
  }

  int ChoicePixels(int k) const {
    return TextOutlinePixels(Rect{4, kChoiceFirstY + k * kChoiceStep - 10, 220, 20});
  }

  // The choice under the pointer is drawn white instead of yellow.
  bool ChoiceLit(int k) const {
    int white = 0;
    const int y0 = kChoiceFirstY + k * kChoiceStep - 9;
    for (int y = y0; y < y0 + 18; ++y)
      for (int x = 4; x < 220; ++x) {
        const Rgb c = frame_.At(x, y);
        if (c.r > 235 && c.g > 235 && c.b > 235) ++white;
      }
    return white > 20;
  }

  // The file dialogs: their blue-lettered title over the darkened scene.
  bool DialogShows() const {
    int blue = 0;
    for (int y = 50; y < 110; ++y)
      for (int x = 140; x < 500; ++x)
        if (IsLetterOutline(frame_.At(x, y))) ++blue;
    return blue > 150;
  }

  static bool IsLetterOutline(const Rgb& c) { return c.b > 220 && c.r < 40 && c.g < 40; }

  // The right end of the name line's letters and cursor.
  int NameLineRight() const {
    for (int x = kDialogNameLine.Right() - 1; x >= kDialogNameLine.x; --x)
      for (int y = kDialogNameLine.y; y < kDialogNameLine.Bottom(); ++y) {
        const Rgb c = frame_.At(x, y);
        if (IsLetterOutline(c) || (c.r > 240 && c.g > 240 && c.b > 240)) return x;
      }
    return kDialogNameLine.x;
  }

  // A line of letters as the cells of their blue outline, from its first column.
  struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> on;
  };

  static Mask TextMask(const Image& screen, const Rect& r) {
    int left = r.Right(), top = r.Bottom(), right = -1, bottom = -1;
    for (int y = r.y; y < r.Bottom(); ++y)
      for (int x = r.x; x < r.Right(); ++x)
        if (IsLetterOutline(screen.At(x, y))) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    Mask m;
    if (right < 0) return m;
    m.w = right - left + 1;
    m.h = bottom - top + 1;
    m.on.resize(size_t(m.w) * size_t(m.h));
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x)
        m.on[size_t(y) * size_t(m.w) + size_t(x)] = IsLetterOutline(screen.At(left + x, top + y));
    return m;
  }

  // How well `row` begins with `name`: the share of the name's cells the row agrees on.
  static double MaskMatch(const Mask& name, const Mask& row) {
    if (name.w == 0 || row.w < name.w - 1 || std::abs(row.h - name.h) > 2) return 0;
    int n = 0, same = 0;
    for (int y = 0; y < std::min(name.h, row.h); ++y)
      for (int x = 0; x < std::min(name.w, row.w); ++x) {
        const bool a = name.on[size_t(y) * size_t(name.w) + size_t(x)],
                   b = row.on[size_t(y) * size_t(row.w) + size_t(x)];
        if (!a && !b) continue;
        ++n;
        if (a == b) ++same;
      }
    return n ? double(same) / n : 0;
  }

  Mask RowMask(int row) const {
    const int y = kDialogFirstRowY + row * kDialogRowStep;
    return TextMask(frame_, Rect{kDialogRowText.x, y - 10, kDialogRowText.w, kDialogRowText.h});
  }

  int RowCount() const {
    int rows = 0;
    while (rows < kDialogRows && RowMask(rows).w > 0) ++rows;
    return rows;
  }

  int FindRow(const Mask& name) const {
    for (int row = 0; row < RowCount(); ++row)
      if (MaskMatch(name, RowMask(row)) > 0.9) return row;
    return -1;
  }

  // The scroll pointer at the right edge: a yellow arrow, which no other pointer is.
  bool ScrollPointerShows() const {
    int yellow = 0;
    for (int y = pointerY_ - 30; y < pointerY_ + 30; ++y)
      for (int x = pointerX_ - 40; x < 640; ++x) {
        const Rgb c = frame_.At(x, y);
        if (c.r > 140 && c.g > 110 && c.b < 70 && c.r > c.g) ++yellow;
      }
    return yellow > 20;
  }

  // The hero's x on the screen in the street: the widest run of columns where his legs and
  // coat differ from the street's background, the lamp's post left out.
  int StreetFigureX() const {
    const int view = StreetView();
    if (view < 0) return -1;
    std::vector<int> count(640, 0);
    for (int x = 0; x < 640; ++x) {
      const int sx = x + view;
      if (sx >= kStreetLamp.x - 2 && sx < kStreetLamp.Right() + 2) continue;
      for (int y = 220; y < 400; y += 2)
        if (Distance(frame_.At(x, y), refs_.street.At(sx, y)) > 30) ++count[size_t(x)];
    }
    int bestStart = -1, bestLen = 0, start = -1;
    for (int x = 0; x <= 640; ++x) {
      const bool on = x < 640 && count[size_t(x)] >= 12;
      if (on && start < 0) start = x;
      if (!on && start >= 0) {
        if (x - start > bestLen) bestLen = x - start, bestStart = start;
        start = -1;
      }
    }
    return bestLen >= 8 ? bestStart + bestLen / 2 : -1;
  }

  // A film over the whole screen: neither scene, nor the menu, nor a title card shows.
  bool FilmShows() const {
    return !OfficeShows() && StreetView() < 0 && !MenuShows() && MatchWhole(refs_.cards[0]) < 0.5 &&
           MatchWhole(refs_.cards[1]) < 0.5 && MatchWhole(refs_.cards[2]) < 0.5;
  }

  // The pause menu: its yellow title "- Vosk Quorvan -" over a column of blue-lettered items.
  bool PauseMenuShows() const {
    int yellow = 0, blue = 0;
    for (int y = 60; y < 90; ++y)
      for (int x = 230; x < 410; ++x) {
        const Rgb c = frame_.At(x, y);
        if (c.r > 200 && c.g > 200 && c.b < 80) ++yellow;
      }
    for (int y = 100; y < 410; ++y)
      for (int x = 230; x < 410; ++x)
        if (IsLetterOutline(frame_.At(x, y))) ++blue;
    return yellow > 60 && blue > 600;
  }

  bool GameOverMenuShows() const {
    int blue = 0;
    for (int y = 150; y < 320; ++y)
      for (int x = 240; x < 400; ++x)
        if (IsLetterOutline(frame_.At(x, y))) ++blue;
    return blue > 300;
  }

  // The pointer out of the street's scroll zones, onto the road: a player waits until it
  // is the arrow again, and the street stands still, before the next click.
  void LeaveScrollZone() {
    MoveTo(400, 420);
    WaitOrFail("the arrow pointer on the road (400, 420), not the scroll pointer",
               [&] { return StreetView() < 0 || !ScrollPointerShows(); });
    if (StreetView() >= 0) WaitStill("the street standing still", Rect{0, 150, 640, 300});
  }

  // Clicks at the street's right edge until the view rests at the right end.
  int ScrollStreetToEnd() {
    int view = -1;
    WaitStreet("the street", [&](int v) {
      view = v;
      return true;
    });
    if (view < kStreetMaxView) {
      const int from = view;
      MoveTo(600, 300);
      MoveTo(634, 300);
      WaitOrFail("the scroll pointer at the right edge", [&] { return ScrollPointerShows(); });
      Click(634, 300);
      Wait(limit_, [&] {
        view = StreetView();
        return view == kStreetMaxView;
      });
      if (view != kStreetMaxView)
        Fail(Format("the view scrolled to the street's right end after a click at the right edge "
                    "(it rests at %d; %s)",
                    view, view == from ? "the click got no answer" : "it stopped short"));
    }
    LeaveScrollZone();
    return view;
  }

  // ------------------------------------------------------------ reports

  std::string Describe() const {
    if (frame_.Empty()) return "no picture grabbed";
    std::string what;
    const int view = StreetView();
    if (MenuShows())
      what = "the front end's menu";
    else if (OfficeShows())
      what = OfficeClear()      ? "the office"
             : PauseMenuShows() ? "the pause menu over the office"
             : DialogShows()    ? "a file dialog over the office"
                                : "the office with a window over its middle";
    else if (view >= 0)
      what = Format("the street at view %d", view);
    else if (InventoryShows())
      what = "the inventory screen";
    else {
      for (int k = 0; k < 3; ++k)
        if (MatchWhole(refs_.cards[k]) > 0.5) what = Format("title card %d", k + 1);
      if (what.empty()) what = "none of the scenes, the menu or the title cards";
    }
    if (OfficeShows()) {
      what += Format(
          "; hero figure at the palm %.0f%%, key on the floor %.0f%%, tin on the floor %.0f%%, "
          "clock hand %s",
          100 * FigureAt(110, 450), 100 * KeyOnFloor(), 100 * TinOnFloor(), HandName(ClockHand()));
      if (PortraitsShow()) what += ", portraits shown";
      if (SubtitleShows()) what += ", a subtitle shown";
      if (ChoiceLines()) what += Format(", %d choice lines", ChoiceLines());
    }
    if (view >= 0) what += Format("; hero at screen x %d", StreetFigureX());
    return what;
  }

  // The screen of a moment within a step, kept beside the step's last one as
  // NN-step-what.png.
  void Keep(const char* what) { Shot(("-" + std::string(what)).c_str()); }

  std::string Shot(const char* suffix) {
    std::string name = shots_ + Format("/%02d-%s%s.png", index_, current_.c_str(), suffix);
    if (frame_.Empty() || !WritePng(name, frame_)) return "no screenshot";
    return name;
  }

  XServer& x_;
  GameProcess& game_;
  const References& refs_;
  std::string saves_, shots_;
  double limit_;
  Image frame_;
  std::string current_;
  int index_ = 0;
  int pointerX_ = 320, pointerY_ = 240;
  bool keyHeld_ = false;
  bool trace_ = std::getenv("VQ_PLAY_TRACE") != nullptr;
  double tapSeconds_ =
      std::getenv("VQ_PLAY_TAP_MS") ? std::atof(std::getenv("VQ_PLAY_TAP_MS")) / 1000 : 0.01;
  double nextTrace_ = 0;
  int traced_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: vq_play GAME SAMPLE_FOLDER REFERENCE_FOLDER SHOT_FOLDER\n");
    return 2;
  }
  const std::string game = argv[1], folder = argv[2], refFolder = argv[3], shots = argv[4];
  mkdir(shots.c_str(), 0755);
  if (std::getenv("VQ_PLAY_TRACE")) mkdir((shots + "/trace").c_str(), 0755);
  const char* from = std::getenv("VQ_PLAY_FROM");
  const char* to = std::getenv("VQ_PLAY_TO");
  const char* keep = std::getenv("VQ_PLAY_KEEP_GOING");
  const char* limitText = std::getenv("VQ_PLAY_LIMIT");
  const double limit = limitText && std::atof(limitText) > 0 ? std::atof(limitText) : 90;
  signal(SIGPIPE, SIG_IGN);
  try {
    References refs;
    const auto read = [&](const char* name) { return ReadPng(refFolder + "/" + name + ".png"); };
    refs.office = read("POKOJ.BM");
    refs.street = read("ULICA.BM");
    refs.menu = read("VOSK2.BM");
    refs.cards[0] = read("LOGOQX.BM");
    refs.cards[1] = read("LOGO.BM");
    refs.cards[2] = read("LOGOKZ.BM");
    refs.clock[0] = read("ZEGAR.PBM");
    for (int h = 1; h < 8; ++h)
      refs.clock[h] = read(("ZEGAR" + std::to_string(h) + ".PBM").c_str());
    refs.key = read("KLUCZ.PBM");
    refs.tin = read("PUSZKA.PBM");
    refs.inventory[0] = read("INV_C.BM");
    refs.inventory[1] = read("INV_M.BM");
    // The pigeons' window, 240 pixels wide with rounded corners, shows the left of the
    // roofs' strip.
    refs.roofs = Crop(read("DACHY.PBM"), 20, 6, 200, 30);
    refs.cat = read("KOT0.PBM");
    refs.whistle = read("GWZTLO.PBM");
    XServer x;
    GameProcess process(game, folder, shots);
    Player player(x, process, refs, folder, shots, limit);
    const std::vector<Player::Step> steps = {
        {"title_cards", Entry::Fresh, &Player::TitleCards},
        {"new_game", Entry::Menu, &Player::NewGame},
        {"office_right_edge", Entry::Office, &Player::OfficeRightEdge},
        {"walk_round_crate", Entry::Office, &Player::WalkRoundCrate},
        {"zofia_dialogue", Entry::Office, &Player::ZofiaDialogue},
        {"zofia_come_back_tomorrow", Entry::Office, &Player::ZofiaComeBackTomorrow},
        {"clock_stopped_at_twelve", Entry::Office, &Player::ClockStoppedAtTwelve},
        {"wardrobe", Entry::Office, &Player::Wardrobe},
        {"key_on_pointer", Entry::Office, &Player::KeyOnPointer},
        {"tin_into_inventory", Entry::Office, &Player::TinIntoInventory},
        {"key_on_tin", Entry::OfficeWithItems, &Player::KeyOnTin},
        {"door_to_street", Entry::OfficeWithItems, &Player::DoorToStreet},
        {"edge_scroll", Entry::StreetFromOffice, &Player::EdgeScroll},
        {"lamp_films", Entry::Street, &Player::LampFilms},
        {"cafe_film", Entry::Street, &Player::CafeFilm},
        {"save_with_dot", Entry::OfficeWithItems, &Player::SaveWithDot},
        {"quick_save_load", Entry::OfficeWithItems, &Player::QuickSaveLoad},
        {"dead_end_after_outside_click", Entry::OfficeWithItems,
         &Player::DeadEndAfterOutsideClick},
        {"back_to_street", Entry::OfficeWithItems, &Player::BackToStreet},
        {"dead_end", Entry::Street, &Player::DeadEnd},
        {"end_film", Entry::Street, &Player::EndFilm},
        {"close_window", Entry::Menu, &Player::CloseWindow},
    };
    // Steps outside the story, played only when named.
    const std::vector<Player::Step> alone = {
        {"quick_clicks", Entry::Office, &Player::QuickClicks},
    };
    for (const Player::Step& s : alone)
      if (from && s.name == std::string(from)) {
        const int result = player.Run({s}, "", "", false);
        process.Stop();
        return result;
      }
    const int result = player.Run(steps, from ? from : "", to ? to : "",
                                  keep && *keep && std::strcmp(keep, "0") != 0);
    // For trying a step by hand: the game is left running where the run stopped.
    if (std::getenv("VQ_PLAY_LEAVE"))
      std::printf("the game is left running: pid %d\n", int(process.Pid()));
    else
      process.Stop();
    return result;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vq_play: %s\n", e.what());
    return 2;
  }
}
