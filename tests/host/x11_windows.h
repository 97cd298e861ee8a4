// The desktop's view of a process's windows, straight from the X server: a window's UTF-8
// title property, the top-level window whose title passes a test, and a key pressed in it.
// Include after the test framework's headers: Xlib's macros (None, Bool, Status) would
// clash with its names.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>

namespace host_test {

inline std::string utf8_property(::Display* x, Window w, const char* name) {
  const Atom property = XInternAtom(x, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(x, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

// The first top-level window whose _NET_WM_NAME passes `wanted`; None when there is none.
inline Window find_titled_window(::Display* x, const std::function<bool(const std::string&)>& wanted) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count && found == None; ++i)
    if (wanted(utf8_property(x, children[i], "_NET_WM_NAME"))) found = children[i];
  if (children) XFree(children);
  return found;
}

// How often a test asks the X server again while it waits for a window to change.
inline constexpr std::chrono::milliseconds kPollEvery{50};

// One press and release of `sym`, sent to the window after giving it the focus.
inline void press_key(::Display* x, Window w, KeySym sym) {
  XSetInputFocus(x, w, RevertToParent, CurrentTime);
  XEvent e{};
  e.xkey.display = x;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(x);
  e.xkey.subwindow = None;
  e.xkey.time = CurrentTime;
  e.xkey.same_screen = True;
  e.xkey.keycode = XKeysymToKeycode(x, sym);
  e.xkey.state = 0;
  e.type = KeyPress;
  XSendEvent(x, w, True, KeyPressMask, &e);
  e.type = KeyRelease;
  XSendEvent(x, w, True, KeyReleaseMask, &e);
  XFlush(x);
}

}  // namespace host_test
