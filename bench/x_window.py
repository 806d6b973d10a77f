#!/usr/bin/env python3
"""Puts the program's top-level window of the current X display into a state, for bench/startup.sh.

    x_window.py TITLE focus|blur|hide|show

focus gives the window the input focus, blur gives it to no window (the root would hand it on to
the window under the pointer), hide unmaps the window
(what a minimised window amounts to with no window manager running) and show maps it again.
Only libX11 through ctypes: the display is a private Xvfb without a window manager.
"""
import ctypes
import ctypes.util
import sys

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]

NONE = 0
REVERT_TO_NONE = 0
REVERT_TO_PARENT = 2
CURRENT_TIME = 0


IS_UNMAPPED = 0


def find_window(display, title):
    """The window of that title that has been mapped, else the first of that title (GTK names more than one)."""
    root = x.XDefaultRootWindow(display)
    root_ret, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    children = ctypes.POINTER(ctypes.c_ulong)()
    x.XQueryTree(display, root, ctypes.byref(root_ret), ctypes.byref(parent), ctypes.byref(children),
                 ctypes.byref(count))
    found = []
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x.XFetchName(display, children[i], ctypes.byref(name)) and name.value == title.encode():
            attributes = WindowAttributes()
            x.XGetWindowAttributes(display, children[i], ctypes.byref(attributes))
            found.append((attributes.map_state == IS_UNMAPPED, attributes.width * attributes.height < 4, children[i]))
    return root, min(found)[2] if found else None


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("focus", "blur", "hide", "show"):
        sys.exit(__doc__)
    title, state = sys.argv[1], sys.argv[2]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    root, window = find_window(display, title)
    if window is None:
        sys.exit(f"no window titled {title!r}")
    if state == "focus":
        x.XSetInputFocus(display, window, REVERT_TO_PARENT, CURRENT_TIME)
    elif state == "blur":
        x.XSetInputFocus(display, NONE, REVERT_TO_NONE, CURRENT_TIME)
    elif state == "hide":
        x.XUnmapWindow(display, window)
    else:
        x.XMapRaised(display, window)
    x.XSync(display, 0)
    x.XCloseDisplay(display)


if __name__ == "__main__":
    main()
