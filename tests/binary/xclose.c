/* Test helper for the game binary under a bare X server: finds the game's window by its
 * title and asks it to close as a window manager would (WM_DELETE_WINDOW).
 *   xclose wait TITLE SECONDS   exit 0 once such a window is mapped, 1 on time-out
 *   xclose count TITLE          print how many mapped windows have the title
 *   xclose close TITLE          send the close request to each of them */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Windows come and go while the tree is walked (the game's own short-lived windows among
 * them); a request about one that has just gone is not an error here. */
static int IgnoreErrors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static int Find(Display* d, Window w, const char* title, Window* out, int max, int n) {
  char* name = NULL;
  XWindowAttributes a;
  if (XFetchName(d, w, &name) && name) {
    if (strcmp(name, title) == 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
        n < max)
      out[n++] = w;
    XFree(name);
  }
  Window root, parent, *kids = NULL;
  unsigned int count = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &count)) {
    for (unsigned int i = 0; i < count; ++i) n = Find(d, kids[i], title, out, max, n);
    if (kids) XFree(kids);
  }
  return n;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  XSetErrorHandler(IgnoreErrors);
  Window found[16];
  if (strcmp(argv[1], "wait") == 0) {
    int tenths = (argc > 3 ? atoi(argv[3]) : 10) * 10;
    for (int i = 0; i < tenths; ++i) {
      if (Find(d, DefaultRootWindow(d), argv[2], found, 16, 0) > 0) {
        XCloseDisplay(d);
        return 0;
      }
      usleep(100000);
    }
    XCloseDisplay(d);
    return 1;
  }
  int n = Find(d, DefaultRootWindow(d), argv[2], found, 16, 0);
  if (strcmp(argv[1], "count") == 0) {
    printf("%d\n", n);
    XCloseDisplay(d);
    return 0;
  }
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  for (int i = 0; i < n; ++i) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = found[i];
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)del;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, found[i], False, NoEventMask, &e);
  }
  XFlush(d);
  XCloseDisplay(d);
  return n > 0 ? 0 : 1;
}
