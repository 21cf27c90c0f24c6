/* Test helper for the game binary under a bare X server: finds the game's window by its
 * title and asks it to close as a window manager would (WM_DELETE_WINDOW).
 *   xclose wait TITLE SECONDS [PID]     exit 0 once such a window is mapped, 1 on time-out
 *   xclose count TITLE [PID]            print how many mapped windows have the title
 *   xclose close TITLE [PID]            send the close request to each of them
 *   xclose escape TITLE [PID]           press and release Escape in each of them
 *   xclose where TITLE [PID]            print "X Y WIDTH HEIGHT" of the first of them, in
 *                                       screen coordinates (for a click on it)
 *   xclose colour TITLE RRGGBB [PID]    print the percentage of the first one's rectangle
 *                                       that shows the colour on the screen (what the
 *                                       root's image holds there, whatever window drew it)
 *   xclose closefirst TITLE SECONDS [PID]
 *                                       send one close request to the first such window the
 *                                       moment it is mapped; exit 0 once sent, 1 on time-out
 *   xclose lit TITLE SECONDS [PID]      exit 0 once the first such window shows a pixel that
 *                                       is not black (the game has drawn), 1 on time-out
 * With PID, only the windows of that process count (their _NET_WM_PID), so that several
 * copies of the game can share one X server. */
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

/* Windows come and go while the tree is walked (the game's own short-lived windows among
 * them); a request about one that has just gone is not an error here. */
static int IgnoreErrors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static Atom netWmPid, netWmName, utf8String;

static long WindowPid(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  long pid = -1;
  if (XGetWindowProperty(d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) pid = (long)*(unsigned long*)data;
    XFree(data);
  }
  return pid;
}

/* The title as _NET_WM_NAME has it (SDL's boxes have no plain-text WM_NAME), else WM_NAME. */
static int Title(Display* d, Window w, char* out, size_t size) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  int got = 0;
  if (XGetWindowProperty(d, w, netWmName, 0, 256, False, utf8String, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == utf8String && format == 8) {
      snprintf(out, size, "%.*s", (int)count, (const char*)data);
      got = 1;
    }
    XFree(data);
  }
  char* name = NULL;
  if (!got && XFetchName(d, w, &name) && name) {
    snprintf(out, size, "%s", name);
    XFree(name);
    got = 1;
  }
  return got;
}

static int Matches(Display* d, Window w, const char* title, long pid) {
  char name[512];
  XWindowAttributes a;
  return Title(d, w, name, sizeof name) && strcmp(name, title) == 0 &&
         XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
         (pid <= 0 || WindowPid(d, w) == pid);
}

static int Find(Display* d, Window w, const char* title, long pid, Window* out, int max, int n) {
  if (Matches(d, w, title, pid) && n < max) out[n++] = w;
  Window root, parent, *kids = NULL;
  unsigned int count = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &count)) {
    for (unsigned int i = 0; i < count; ++i) n = Find(d, kids[i], title, pid, out, max, n);
    if (kids) XFree(kids);
  }
  return n;
}

static void SendClose(Display* d, Window w) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
}

static void SendEscape(Display* d, Window w) {
  for (int press = 1; press >= 0; --press) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(d, XK_Escape);
    XSendEvent(d, w, False, press ? KeyPressMask : KeyReleaseMask, &e);
  }
}

/* The channel of a pixel under the mask, scaled to 8 bits. */
static unsigned Channel8(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  const unsigned v = (unsigned)((pixel & mask) >> shift);
  return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

/* The share in per cent of the window's rectangle on the screen that shows the colour; -1
 * when it cannot be read. */
static int ColourShare(Display* d, Window w, unsigned long rgb) {
  XWindowAttributes a;
  int x = 0, y = 0;
  Window child;
  if (!XGetWindowAttributes(d, w, &a) ||
      !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
    return -1;
  int right = x + a.width, bottom = y + a.height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (right > DisplayWidth(d, DefaultScreen(d))) right = DisplayWidth(d, DefaultScreen(d));
  if (bottom > DisplayHeight(d, DefaultScreen(d))) bottom = DisplayHeight(d, DefaultScreen(d));
  if (right <= x || bottom <= y) return -1;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)(right - x),
                            (unsigned)(bottom - y), AllPlanes, ZPixmap);
  if (!image) return -1;
  long same = 0;
  for (int j = 0; j < bottom - y; ++j)
    for (int i = 0; i < right - x; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      const unsigned long seen = ((unsigned long)Channel8(p, image->red_mask) << 16) |
                                 ((unsigned long)Channel8(p, image->green_mask) << 8) |
                                 Channel8(p, image->blue_mask);
      if (seen == rgb) ++same;
    }
  XDestroyImage(image);
  return (int)(same * 100 / ((long)(right - x) * (bottom - y)));
}

static double Now(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

/* Waits for the first matching window. Map events on the root's children are watched, so
 * that a window is seen the moment it is mapped, however briefly it stays; the tree is
 * also walked every 50 ms for windows mapped deeper down or before the watch began. A
 * process that is gone ends the wait. */
static Window WaitForWindow(Display* d, const char* title, long pid, double seconds) {
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  const double end = Now() + seconds;
  Window found[1];
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && Matches(d, e.xmap.window, title, pid)) return e.xmap.window;
    }
    if (Find(d, DefaultRootWindow(d), title, pid, found, 1, 0) > 0) return found[0];
    const double left = end - Now();
    if (left <= 0) return 0;
    if (pid > 0 && kill((pid_t)pid, 0) != 0) return 0;  /* it ended without a window */
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    struct timeval tv = {0, left < 0.05 ? (long)(left * 1e6) : 50000};
    select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
  }
}

/* Whether the window shows a pixel that is not black, on a grid of every 4th pixel. */
static int Lit(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return 0;
  XImage* image = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int lit = 0;
  for (int y = 0; y < a.height && !lit; y += 4)
    for (int x = 0; x < a.width && !lit; x += 4) lit = XGetPixel(image, x, y) != 0;
  XDestroyImage(image);
  return lit;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int timed = strcmp(argv[1], "wait") == 0 || strcmp(argv[1], "closefirst") == 0 ||
                    strcmp(argv[1], "lit") == 0;
  const double seconds = timed && argc > 3 ? atof(argv[3]) : 10;
  const int coloured = strcmp(argv[1], "colour") == 0;
  if (coloured && argc < 4) return 2;
  const char* pidArg =
      timed || coloured ? (argc > 4 ? argv[4] : NULL) : (argc > 3 ? argv[3] : NULL);
  const long pid = pidArg ? atol(pidArg) : 0;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSetErrorHandler(IgnoreErrors);
  netWmPid = XInternAtom(d, "_NET_WM_PID", False);
  netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  utf8String = XInternAtom(d, "UTF8_STRING", False);
  if (timed) {
    const double end = Now() + seconds;
    Window w = WaitForWindow(d, argv[2], pid, seconds);
    if (w && strcmp(argv[1], "closefirst") == 0) SendClose(d, w);
    if (w && strcmp(argv[1], "lit") == 0) {
      while (!Lit(d, w) && Now() < end && (pid <= 0 || kill((pid_t)pid, 0) == 0)) usleep(100000);
      if (!Lit(d, w)) w = 0;
    }
    XFlush(d);
    XCloseDisplay(d);
    return w ? 0 : 1;
  }
  Window found[16];
  int n = Find(d, DefaultRootWindow(d), argv[2], pid, found, 16, 0);
  if (strcmp(argv[1], "count") == 0) {
    printf("%d\n", n);
    XCloseDisplay(d);
    return 0;
  }
  if (coloured) {
    const int share = n > 0 ? ColourShare(d, found[0], strtoul(argv[3], NULL, 16)) : -1;
    if (share >= 0) printf("%d\n", share);
    XCloseDisplay(d);
    return share >= 0 ? 0 : 1;
  }
  if (strcmp(argv[1], "where") == 0) {
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    const int got = n > 0 && XGetWindowAttributes(d, found[0], &a) &&
                    XTranslateCoordinates(d, found[0], DefaultRootWindow(d), 0, 0, &x, &y, &child);
    if (got) printf("%d %d %d %d\n", x, y, a.width, a.height);
    XCloseDisplay(d);
    return got ? 0 : 1;
  }
  const int escape = strcmp(argv[1], "escape") == 0;
  for (int i = 0; i < n; ++i) {
    if (escape)
      SendEscape(d, found[i]);
    else
      SendClose(d, found[i]);
  }
  XFlush(d);
  XCloseDisplay(d);
  return n > 0 ? 0 : 1;
}
