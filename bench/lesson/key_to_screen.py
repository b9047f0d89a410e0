#!/usr/bin/env python3
"""Selection to screen, measured from outside the installed program: a real key press (Down or Up)
in grade 1's list, sent through the X server's test extension, to the first change of the movie's
area on the screen, read from the X server's framebuffer. Each press is sent just after the old
movie's picture changed (or after it has stood still for a while), so the next change of the area
is the new movie and not the old one's next frame. The selection walks up and down the first four
entries of the list, whose movies every build holds.

    KIWARO_REGISTRY=/tmp/k/registry cmake --install build --prefix /tmp/k/app
    KIWARO_REGISTRY=/tmp/k/registry python3 bench/lesson/key_to_screen.py /tmp/k/app [presses]

The application folder is used as it is (the registered packs write into it), not copied.
"""
import ctypes
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from harness import Session, panel_origin  # noqa: E402

WIDTH, HEIGHT = 1024, 768
GOAL_MS = 5.0
STILL = 0.15       # s of stillness that also counts as a quiet moment
TOO_LATE = 0.060   # s: a change later than this may be the old movie's next frame
XK_DOWN, XK_UP = 0xFF54, 0xFF52


class Keyboard:
    """Key presses through the XTEST extension on one open connection: no process per press."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)

    def press(self, keysym):
        """Presses the key; returns the time at which the press left for the server."""
        code = self.x11.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x11.XSync(self.dpy, 0)
        sent = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)
        return sent

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def wait_quiet_moment(read, timeout=3.0):
    """Returns the area's picture right after it changed, or after STILL seconds without change."""
    before = read()
    still_since = time.monotonic()
    deadline = still_since + timeout
    while time.monotonic() < deadline:
        now = read()
        if now != before:
            return now
        if time.monotonic() - still_since > STILL:
            return now
        time.sleep(0.0003)
    return read()


def main(app, presses):
    left, top = panel_origin((WIDTH, HEIGHT))
    with Session(WIDTH, HEIGHT, timeout=30) as s:
        s.start([os.path.join(app, "mavelo")], app)
        s.wait_for_window("语文启蒙")
        time.sleep(1.5)
        # "一年级识字", Command1 at 1080, 3000 twips, 1050 × 375.
        s.move(left + (1080 + 525) // 15, top + (3000 + 187) // 15)
        s.click()
        s.wait_for_window("一年级识字")
        time.sleep(1.5)
        # The first entry of List3 (8160, 1320 twips): the click gives the list the keyboard.
        s.move(left + 8160 // 15 + 20, top + 1320 // 15 + 8)
        s.click()
        time.sleep(1.0)
        # The movie's part of the panel: SWF at -840, 420 twips, 600 × 480, the panel clips its left.
        area = (left + 20, top + 28 + 40, 500, 400)
        # Every fourth row: a new movie changes many rows, and lighter reads leave the program the CPU.
        read, release = s.region_reader(area, row_step=4)
        keys = Keyboard(s.display)
        delays, late = [], 0
        row = 0
        try:
            for n in range(presses):
                down = (n // 3) % 2 == 0  # rows 0 → 3 → 0 …
                picture = wait_quiet_moment(read)
                sent = keys.press(XK_DOWN if down else XK_UP)
                row += 1 if down else -1
                deadline = sent + 2.0
                while time.monotonic() < deadline:
                    if read() != picture:
                        break
                    time.sleep(0.0003)
                delay = time.monotonic() - sent
                if delay > TOO_LATE:
                    late += 1
                delays.append(delay * 1000)
                time.sleep(0.1)
        finally:
            keys.close()
            release()
        if not s.running():
            raise RuntimeError("the program ended:\n" + s.log_text())
        s.key("alt+F4")
    delays.sort()
    load = os.getloadavg()
    median = statistics.median(delays)
    print("key press in the list to the new movie on screen   median %6.2f ms   p90 %6.2f ms   max %7.2f ms"
          "   (%d presses, goal %.0f ms: %s)"
          % (median, delays[len(delays) * 9 // 10], delays[-1], len(delays), GOAL_MS,
             "met" if median <= GOAL_MS else "MISSED"))
    if late:
        print("warning: %d presses took longer than %d ms (the old movie may have changed first)"
              % (late, TOO_LATE * 1000))
    print("load average while measuring   %.2f %.2f %.2f on %d cores" % (load + (os.cpu_count(),)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: key_to_screen.py APPLICATION_FOLDER [presses]")
    sys.exit(main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 60))
