#!/usr/bin/env python3
"""Kiwaro started by the README's run command under Xvfb: the menu fills the screen with its panel
centred, the pointer resting on a button animates the button's picture and leaving stops it,
"一年级识字" opens the lesson window and "返 回" comes back, "退出软件" ends the program with 0.

Arguments: the source folder (where ./kiwaro lies), the build folder, the screenshot folder."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Session, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2


def at(x_twips, y_twips, w_twips=1050, h_twips=375):
    """The screen point at the middle of a control placed in twips on a centred panel."""
    return LEFT + (x_twips + w_twips // 2) // 15, TOP + (y_twips + h_twips // 2) // 15


def region(shot, left, top, width, height):
    return rgb(shot, (left, top, width, height))


def visible(s, name):
    return bool(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=s.env(),
                               capture_output=True, timeout=10).stdout.split())


def main(source, build, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        env = {"KIWARO_BUILD_DIR": build, "KIWARO_APP_DIR": os.path.join(prefix, "app"),
               "KIWARO_REGISTRY": os.path.join(prefix, "registry")}
        with Session(WIDTH, HEIGHT, timeout=240) as s:
            s.start([os.path.join(source, "kiwaro"), "run"], source, env)
            s.wait_for_window("语文启蒙")
            time.sleep(1.0)
            shot = s.screenshot(os.path.join(shots, "1-menu.png"))
            corner = region(shot, 0, 0, LEFT, TOP)
            assert corner.count(0) == len(corner), "the window around the panel is not black"
            panel = region(shot, LEFT, TOP, 800, 600)
            assert panel.count(0) < len(panel) // 10, "the panel is not where centring puts it"

            # The first grade picture at 840, 1320 twips, 105 x 80 pixels, above "一年级识字".
            picture = (LEFT + 56, TOP + 88, 105, 80)
            s.move(*at(1080, 3000))
            moving, = s.watch([picture], 1.0)
            s.screenshot(os.path.join(shots, "2-hover.png"))
            # 5 frames of 0.12 s: the whole loop within the second.
            assert moving.distinct() >= 5, "the picture does not move on its button: %s" % moving.summary()
            s.move(LEFT + 300, TOP + 560)  # an empty place of the panel
            time.sleep(0.4)
            still, = s.watch([picture], 0.8)
            s.screenshot(os.path.join(shots, "3-left.png"))
            assert not still.changes(), "the picture goes on moving after the pointer left: %s" % still.summary()

            s.move(*at(1080, 3000))
            s.click()
            s.wait_for_window("一年级识字")
            s.wait_until(lambda: not visible(s, "语文启蒙"), what="the menu to unload")
            time.sleep(1.0)
            s.screenshot(os.path.join(shots, "4-lesson.png"))
            s.move(*at(7800, 8400))  # "返 回"
            s.click()
            s.wait_for_window("语文启蒙")
            s.wait_until(lambda: not visible(s, "一年级识字"), what="the lesson window to unload")
            s.screenshot(os.path.join(shots, "5-back.png"))
            time.sleep(0.5)  # a fresh window ignores presses for the double-click interval

            s.move(*at(7320, 8160))  # "退出软件"
            s.click()
            status = s.wait_exit(30)
            assert status == 0, "the program ended with %s:\n%s" % (status, s.log_text())
            assert not os.path.exists(os.path.join(prefix, "app", "temp.swf")), "temp.swf was left behind"
    print("menu end to end: ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
