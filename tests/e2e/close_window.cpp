// Closes the program's window the way a person does, through the window
// manager: the window tests' twm binds Alt+F4 to f.delete (tests/e2e/twmrc),
// which sends the window WM_DELETE_WINDOW, GTK's delete-event. This program
// finds the viewable window of the process given as its only argument (its
// _NET_WM_PID), moves the pointer into it, so twm gives it the focus and its
// key grab on that window applies, and presses Alt+F4 through XTest. It
// answers 0 once the keys are sent, 1 when there is no such window, 2 on a
// bad argument or display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<unsigned long> window_pid(Display* display, Window window) {
  static const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
      Success)
    return std::nullopt;
  std::optional<unsigned long> pid;
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data != nullptr) XFree(data);
  return pid;
}

// The first viewable window below `parent` (twm's frames hold the clients)
// that belongs to `pid`.
std::optional<Window> find_window(Display* display, Window parent, unsigned long pid) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    if (window_pid(display, children[i]) == pid) {
      found = children[i];
    } else {
      found = find_window(display, children[i], pid);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void press(Display* display, KeySym symbol, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <pid>\n", argv[0]);
    return 2;
  }
  const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display to close a window on\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const std::optional<Window> window = find_window(display, root, pid);
  if (!window) {
    std::fprintf(stderr, "process %lu shows no window\n", pid);
    XCloseDisplay(display);
    return 1;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display, *window, &attributes);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, *window, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
  press(display, XK_Alt_L, true);
  press(display, XK_F4, true);
  press(display, XK_F4, false);
  press(display, XK_Alt_L, false);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
