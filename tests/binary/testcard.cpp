// Test helper for the real display under a bare X server: sets the display up in a window or
// full screen, presents a known RGB565 test card from view offset 200 of the back buffer and
// grabs the screen back from the X server until it shows the card (or the time is up).
//   vq_testcard [window|fullscreen] [window|fullscreen]
// The first word is the request, the second how the display must show it (the request by
// default): a window asked for on a desktop no larger than the view is shown full screen.
// In a window the grab is the window's client area, compared pixel for pixel. Full screen
// the grab is the whole screen: the view scaled to the largest size that fits, centred, with
// black bars where the screen's shape differs; the centre of each view pixel's block must
// show it. A channel of 8 bits must be the 5 or 6 bits it came from, widened. Exit 0 when all
// agree, 1 with lines saying where not.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/display.h"
#include "platform/clock.h"
#include "platform/window.h"

// After our own headers: its macros (None among them) would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "xpixel.h"

namespace {

constexpr const char* kTitle = "Vosk Quorvan test card";
constexpr int32_t kViewX = 200;
// The display under the sanitizers on a loaded machine may take long to show; a grab that
// agrees ends the wait at once.
constexpr uint64_t kWaitNs = 60'000'000'000ull;

// Every channel changes along x, so a view taken from the wrong column shows.
uint16_t Card(int32_t x, int32_t y) {
  const uint32_t r = uint32_t(x / 4 + y / 32) & 31, g = uint32_t(y / 4 + x / 16) & 63,
                 b = uint32_t(x + y) & 31;
  return uint16_t((r << 11) | (g << 5) | b);
}

intptr_t Proc(const platform::Message& msg) { return platform::DefWindowProc(msg); }

void Pump() {
  platform::Message m;
  while (platform::PeekMessage(m)) {
    platform::GetMessage(m);
    platform::DispatchMessage(m);
  }
}

Window FindWindow(Display* d, Window w) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::strcmp(name, kTitle) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = FindWindow(d, kids[i]);
    if (kids) XFree(kids);
  }
  return found;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }


struct Rgb {
  uint32_t r, g, b;
};

Rgb PixelAt(XImage* image, int32_t x, int32_t y) {
  const unsigned long p = XGetPixel(image, x, y);
  return {Channel(p, image->red_mask), Channel(p, image->green_mask),
          Channel(p, image->blue_mask)};
}

// A channel of 5 or 6 bits widened to 8 repeats its top bits below, so that its brightest
// value is 255: white shows as FFFFFF, not F8FCF8.
uint32_t Widened(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

bool Shows(const Rgb& c, uint16_t card) {
  return c.r == Widened(card >> 11, 5) && c.g == Widened((card >> 5) & 63, 6) &&
         c.b == Widened(card & 31, 5);
}

// What one grab got wrong: a count and the first place.
struct Verdict {
  long wrong = 0;
  std::string first;
  void Miss(const char* what, int32_t x, int32_t y, const Rgb& c, uint16_t card) {
    if (wrong++ > 0) return;
    char line[160];
    std::snprintf(line, sizeof line, "at %d,%d the screen shows %02X%02X%02X for %s %04X", x, y,
                  c.r, c.g, c.b, what, card);
    first = line;
  }
};

Verdict CheckWindow(XImage* image) {
  Verdict v;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const uint16_t c = Card(kViewX + x, y);
      const Rgb got = PixelAt(image, x, y);
      if (!Shows(got, c)) v.Miss("the card's", x, y, got, c);
    }
  return v;
}

// The view at the largest whole-pixel size that keeps its shape, centred on the screen.
Verdict CheckFullScreen(XImage* image, int32_t width, int32_t height) {
  Verdict v;
  const double scale = width * 480 <= height * 640 ? width / 640.0 : height / 480.0;
  const int32_t viewW = int32_t(640 * scale), viewH = int32_t(480 * scale);
  const int32_t left = (width - viewW) / 2, top = (height - viewH) / 2;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const int32_t sx = left + int32_t((x + 0.5) * scale), sy = top + int32_t((y + 0.5) * scale);
      const uint16_t c = Card(kViewX + x, y);
      const Rgb got = PixelAt(image, sx, sy);
      if (!Shows(got, c)) v.Miss("the card's", sx, sy, got, c);
    }
  // The bars, a few pixels clear of the view's edge.
  for (int32_t y = 0; y < height; y += 4)
    for (int32_t x = 0; x < width; x += 4) {
      const bool outside = x < left - 2 || x >= left + viewW + 2 || y < top - 2 ||
                           y >= top + viewH + 2;
      if (!outside) continue;
      const Rgb got = PixelAt(image, x, y);
      if (got.r || got.g || got.b) v.Miss("a bar's", x, y, got, 0);
    }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const bool askFullScreen = argc > 1 && std::strcmp(argv[1], "fullscreen") == 0;
  const bool fullScreen = argc > 2 ? std::strcmp(argv[2], "fullscreen") == 0 : askFullScreen;
  if (!platform::CreateMainWindow(kTitle, 640, 480, Proc)) return 1;
  platform::ShowMainWindow();
  const uint32_t flags = fullScreen ? 2u : 1u;
  if (EnumDirectDrawDevices(1, nullptr) != 0 ||
      SetupDisplay(askFullScreen ? 2u : 1u, 640, 480, 16, 1024, 480, 0) != 0) {
    std::printf("no display\n");
    return 1;
  }
  if (DisplayState.ModeFlags != flags) {
    std::printf("the display has flags %u, want %u\n", unsigned(DisplayState.ModeFlags),
                unsigned(flags));
    return 1;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 1024; ++x)
        DisplayState.ScreenPixels[size_t(y) * size_t(DisplayState.ScreenPitch) + size_t(x)] =
            Card(x, y);
    MarkScreenRows(0, 480);
  }
  DisplayState.ViewX = kViewX;

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::printf("no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);  // the window may not be mapped yet when it is grabbed
  const Window root = DefaultRootWindow(d);
  const int32_t screenW = DisplayWidth(d, DefaultScreen(d)),
                screenH = DisplayHeight(d, DefaultScreen(d));
  // Present and grab until the screen shows the card: the server maps and draws the window
  // in its own time.
  const uint64_t end = platform::NowNs() + kWaitNs;
  Verdict verdict;
  verdict.wrong = -1;
  for (;;) {
    Pump();
    ShowScreen(1);
    XSync(d, False);
    XImage* image = nullptr;
    if (fullScreen) {
      image = XGetImage(d, root, 0, 0, unsigned(screenW), unsigned(screenH), AllPlanes, ZPixmap);
    } else if (const Window w = FindWindow(d, root)) {
      image = XGetImage(d, w, 0, 0, 640, 480, AllPlanes, ZPixmap);
    }
    if (image) {
      verdict = fullScreen ? CheckFullScreen(image, screenW, screenH) : CheckWindow(image);
      XDestroyImage(image);
      if (verdict.wrong == 0) break;
    }
    if (platform::NowNs() > end) break;
    platform::SleepMs(20);
  }
  XCloseDisplay(d);
  CloseDisplay();
  platform::DestroyMainWindow();
  if (verdict.wrong < 0) {
    std::printf("cannot grab the %s\n", fullScreen ? "screen" : "window");
    return 1;
  }
  if (verdict.wrong > 0) {
    std::printf("%s\n%ld pixels differ (screen %dx%d, %s)\n", verdict.first.c_str(),
                verdict.wrong, screenW, screenH, fullScreen ? "full screen" : "in a window");
    return 1;
  }
  return 0;
}
