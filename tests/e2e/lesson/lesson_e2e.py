#!/usr/bin/env python3
"""A lesson window under Xvfb: the movie area shows several pictures while the first movie plays
(sampled over a second), and the real pointer, dragged with the left button, leaves a stroke on the pad; a
drag with the right button leaves none.

Arguments: the lesson window program, the packs' folder, regsvr, the default lists' folder, the
skin file, the pinwheel file, and the folder that receives the screenshots."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Session, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
PAD = (LEFT + 600, TOP + 400)               # 9000, 6000 twips; 200 × 200 pixels
MOVIE = (LEFT, TOP + 28, LEFT + 544, TOP + 508)  # the part of the movie the panel shows


def pixels(shot, box):
    """The RGB bytes of a rectangle of a screenshot, row by row."""
    left, top, right, bottom = box
    return rgb(shot, (left, top, right - left, bottom - top))


def dark(shot, x, y):
    r, g, b = pixels(shot, (x, y, x + 1, y + 1))
    return r + g + b < 3 * 70


def drag(s, button, points):
    s.move(*points[0])
    s.xdotool("mousedown", button)
    for point in points[1:]:
        s.move(*point)
    s.xdotool("mouseup", button)


def main(program, packs, regsvr, lists, skin, pinwheel, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as app:
        # An application folder as installed: program, lists, skin, pinwheel, registered packs.
        shutil.copy(program, app)
        shutil.copytree(lists, os.path.join(app, "config"))
        shutil.copy(skin, os.path.join(app, "skin.skn"))
        if os.path.exists(pinwheel):
            shutil.copy(pinwheel, os.path.join(app, "fengche.swf"))
        env = {"KIWARO_REGISTRY": os.path.join(app, "registry")}
        for n in range(1, 7):
            pack = os.path.join(app, "QMT0%d.so" % n)
            shutil.copy(os.path.join(packs, "QMT0%d.so" % n), pack)
            subprocess.run([regsvr, pack], check=True, env={**os.environ, **env}, stdout=subprocess.DEVNULL)

        with Session(WIDTH, HEIGHT) as s:
            s.start([os.path.join(app, os.path.basename(program)), "Shz01"], app, env)
            s.wait_for_window("一年级识字")
            time.sleep(1.0)
            left, top, right, bottom = MOVIE
            movie, = s.watch([(left, top, right - left, bottom - top)], 1.0)
            first = s.screenshot(os.path.join(shots, "movie.png"))

            px, py = PAD
            stroke = [(px + 40 + d, py + 40) for d in range(0, 121, 10)] + \
                     [(px + 160, py + 40 + d) for d in range(10, 101, 10)]
            drag(s, 1, stroke)
            beside = [(px + 40 + d, py + 170) for d in range(0, 121, 10)]
            drag(s, 3, beside)
            time.sleep(0.5)
            pad = os.path.join(shots, "pad.png")
            s.screenshot(pad)

            drawn = sum(dark(pad, x, y) for x, y in stroke)
            before = sum(dark(first, x, y) for x, y in stroke)
            right = sum(dark(pad, x, y) for x, y in beside)
            print("movie: %s; stroke points dark: %d/%d (before: %d); right-button points dark: %d"
                  % (movie.summary(), drawn, len(stroke), before, right))
            ok = movie.distinct() >= 5 and drawn == len(stroke) and before <= 2 and right == 0
            return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
