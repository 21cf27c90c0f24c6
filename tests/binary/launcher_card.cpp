// Test helper for the launcher binary under a bare X server.
//   vq_launchercard grab TITLE ticked|unticked SECONDS
//       waits for the window of that title, checks that its client area is 385 x 200, and
//       grabs it until it shows the form as the launcher draws it with the game installed and
//       the windowed-mode box in the given state; exit 0 when every pixel agrees
//   vq_launchercard key TITLE Return|Escape
//       presses and releases the key in each window of that title
// A channel of 8 bits must keep the 5 or 6 bits it came from.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher.h"

namespace {

// The form as the launcher shows it with the game installed on a 16-bit desktop.
std::unique_ptr<FormPicture> Expected(bool ticked) {
  InitLauncherForm();
  FormCreate();  // the test backend has no settings: the captions, the states come below
  FMain.Button1.enabled = FMain.CheckBox1.enabled = FMain.CheckBox2.enabled = true;
  FMain.CheckBox1.checked = ticked;
  auto picture = std::make_unique<FormPicture>();
  DrawForm(*picture);
  return picture;
}

}  // namespace

// After the form's code: X's macros (Button1 and None among them) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "xpixel.h"

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool TitleOf(Display* d, Window w, std::string& out) {
  const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, netWmName, 0, 256, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    const bool ok = type == utf8 && format == 8;
    if (ok) out.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    if (ok) return true;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    out = name;
    XFree(name);
    return true;
  }
  return false;
}

void FindAll(Display* d, Window w, const char* title, std::vector<Window>& found) {
  std::string t;
  XWindowAttributes a;
  if (TitleOf(d, w, t) && t == title && XGetWindowAttributes(d, w, &a) &&
      a.map_state == IsViewable)
    found.push_back(w);
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned int i = 0; i < n; ++i) FindAll(d, kids[i], title, found);
    if (kids) XFree(kids);
  }
}


int Grab(Display* d, const char* title, bool ticked, double seconds) {
  const std::unique_ptr<FormPicture> want = Expected(ticked);
  // Real time: this helper runs on the test backend, whose clock is a manual time line.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string verdict = "no window";
  for (;;) {
    std::vector<Window> found;
    FindAll(d, DefaultRootWindow(d), title, found);
    if (!found.empty()) {
      XWindowAttributes a;
      XGetWindowAttributes(d, found[0], &a);
      if (a.width != kFormWidth || a.height != kFormHeight) {
        verdict = "the window is " + std::to_string(a.width) + " x " + std::to_string(a.height);
      } else if (XImage* image = XGetImage(d, found[0], 0, 0, kFormWidth, kFormHeight,
                                           AllPlanes, ZPixmap)) {
        long wrong = 0;
        char first[160] = "";
        for (int32_t y = 0; y < kFormHeight; ++y)
          for (int32_t x = 0; x < kFormWidth; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const uint32_t r = Channel(p, image->red_mask), g = Channel(p, image->green_mask),
                           b = Channel(p, image->blue_mask);
            const uint16_t c = (*want)[size_t(y) * kFormWidth + size_t(x)];
            if ((r >> 3) == uint32_t(c >> 11) && (g >> 2) == uint32_t((c >> 5) & 63) &&
                (b >> 3) == uint32_t(c & 31))
              continue;
            if (wrong++ == 0)
              std::snprintf(first, sizeof first, "at %d,%d the window shows %02X%02X%02X for %04X",
                            x, y, r, g, b, c);
          }
        XDestroyImage(image);
        if (wrong == 0) return 0;
        verdict = std::string(first) + " (" + std::to_string(wrong) + " pixels differ)";
      }
    }
    if (std::chrono::steady_clock::now() > end) break;
    ::usleep(50000);
  }
  std::printf("%s\n", verdict.c_str());
  return 1;
}

int Key(Display* d, const char* title, const char* key) {
  const KeySym sym = std::strcmp(key, "Return") == 0 ? XK_Return : XK_Escape;
  std::vector<Window> found;
  FindAll(d, DefaultRootWindow(d), title, found);
  for (Window w : found)
    for (int press = 1; press >= 0; --press) {
      XEvent e;
      std::memset(&e, 0, sizeof e);
      e.xkey.type = press ? KeyPress : KeyRelease;
      e.xkey.display = d;
      e.xkey.window = w;
      e.xkey.root = DefaultRootWindow(d);
      e.xkey.same_screen = True;
      e.xkey.keycode = XKeysymToKeycode(d, sym);
      XSendEvent(d, w, False, press ? KeyPressMask : KeyReleaseMask, &e);
    }
  XFlush(d);
  return found.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::printf("no X display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);  // windows may go while the tree is walked
  int rc = 2;
  if (std::strcmp(argv[1], "grab") == 0 && argc >= 5)
    rc = Grab(d, argv[2], std::strcmp(argv[3], "ticked") == 0, std::atof(argv[4]));
  else if (std::strcmp(argv[1], "key") == 0)
    rc = Key(d, argv[2], argv[3]);
  XCloseDisplay(d);
  return rc;
}
