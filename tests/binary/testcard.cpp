// Test helper for the real display under a bare X server: sets the display up in a window,
// presents a known RGB565 test card from view offset 200 of the back buffer, grabs the window
// back from the X server and compares every pixel per channel (an 8-bit channel must keep the
// 5 or 6 bits it came from). Exit 0 when all agree, 1 with a line saying where not.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "graphics/display.h"
#include "platform/clock.h"
#include "platform/window.h"

// After our own headers: its macros (None among them) would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr const char* kTitle = "Vosk Quorvan test card";
constexpr int32_t kViewX = 200;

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

// The channel of a pixel under the mask, scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  const uint32_t v = uint32_t((pixel & mask) >> shift);
  return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

}  // namespace

int main() {
  if (!platform::CreateMainWindow(kTitle, 640, 480, Proc)) return 1;
  platform::ShowMainWindow();
  if (EnumDirectDrawDevices(1, nullptr) != 0 || SetupDisplay(1, 640, 480, 16, 1024, 480, 0) != 0) {
    std::printf("no display\n");
    return 1;
  }
  if (DisplayState.ModeFlags != 1) {
    std::printf("the display is not in a window (flags %u)\n", unsigned(DisplayState.ModeFlags));
    return 1;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 1024; ++x)
        DisplayState.ScreenPixels[size_t(y) * size_t(DisplayState.ScreenPitch) + size_t(x)] =
            Card(x, y);
  }
  DisplayState.ViewX = kViewX;
  // Enough presents for the server to have mapped and drawn the window.
  for (int i = 0; i < 20; ++i) {
    Pump();
    ShowScreen(1);
    platform::SleepMs(20);
  }

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::printf("no X display\n");
    return 1;
  }
  XSync(d, False);
  const Window w = FindWindow(d, DefaultRootWindow(d));
  XImage* image = w ? XGetImage(d, w, 0, 0, 640, 480, AllPlanes, ZPixmap) : nullptr;
  if (!image) {
    std::printf("cannot grab the window\n");
    return 1;
  }
  long wrong = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t r = Channel(p, image->red_mask), g = Channel(p, image->green_mask),
                     b = Channel(p, image->blue_mask);
      const uint16_t c = Card(kViewX + x, y);
      if ((r >> 3) == uint32_t(c >> 11) && (g >> 2) == uint32_t((c >> 5) & 63) &&
          (b >> 3) == uint32_t(c & 31))
        continue;
      if (wrong++ == 0)
        std::printf("at %d,%d the window shows %02X%02X%02X for the card's %04X\n", x, y, r, g,
                    b, c);
    }
  XDestroyImage(image);
  XCloseDisplay(d);
  CloseDisplay();
  platform::DestroyMainWindow();
  if (wrong) {
    std::printf("%ld of 307200 pixels differ\n", wrong);
    return 1;
  }
  return 0;
}
