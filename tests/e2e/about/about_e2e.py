#!/usr/bin/env python3
"""The installed program under Xvfb: the menu's "关于软件" opens the about window, whose blue
paragraphs show on the screen, whose tune is written to the hidden "temp.mid" a little later, and
whose "返回主界面" brings the menu back; "退出软件" then ends the program.

Arguments: the build folder (installed into a fresh prefix), the about tune as built, and the
folder that receives the screenshots."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import HarnessError, Session, install_program, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
MENU = "语文启蒙"
ABOUT = "^Kiwaro$"


def blue_pixels(shot, left, top, width, height):
    """Pixels of the blue paragraph text in a rectangle of the screenshot."""
    crop = rgb(shot, (left, top, width, height))
    return sum(1 for i in range(0, len(crop), 3)
               if crop[i + 2] > 180 and crop[i] < 90 and crop[i + 1] < 90)


def visible(s, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=s.env(),
                           capture_output=True, timeout=10).stdout.split()
    return bool(found)


def main(build, tune, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        with Session(WIDTH, HEIGHT) as s:
            s.start([os.path.join(app, "mavelo")], app, env)
            s.wait_for_window(MENU)
            # Panel corners: the menu's 800 × 600 and the about window's 802 × 602 (with its border).
            menu_left, menu_top = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
            about_left, about_top = (WIDTH - 802) // 2 + 1, (HEIGHT - 602) // 2 + 1
            about_button = (menu_left + 488 + 35, menu_top + 376 + 12)    # 7320, 5640 twips
            exit_button = (menu_left + 488 + 35, menu_top + 544 + 12)     # 7320, 8160 twips
            return_button = (about_left + 712 + 35, about_top + 448 + 12)  # 10680, 6720 twips

            time.sleep(1.0)  # let the menu settle before the pointer reaches it
            s.move(*about_button)
            clicked = time.time()
            s.click()
            s.wait_for_window(ABOUT)
            s.wait_until(lambda: not visible(s, MENU), what="the menu to unload")

            # The tune: written about two seconds after the opening, hidden, the resource's bytes.
            music = os.path.join(app, "temp.mid")
            s.wait_until(lambda: os.path.exists(music), timeout=20, what="the music file")
            # The window cannot have been made before the click, so this bound holds on any machine;
            # the toolkit's coarse timers may tick up to 5% early.
            delay = os.path.getmtime(music) - clicked
            assert delay > 1.8, "the music started %.2f s after the click, before the second start tick" % delay
            with open(music, "rb") as f, open(tune, "rb") as g:
                assert f.read() == g.read(), "temp.mid does not hold the about tune"
            with open(os.path.join(app, ".hidden"), encoding="utf-8") as f:
                assert "temp.mid" in f.read().split("\n"), "temp.mid is not hidden"

            shot = s.screenshot(os.path.join(shots, "about.png"))
            # The description at 1440, 1560 twips (617 × 159 pixels) and the makers at 1440, 4440 (617 × 125).
            description = blue_pixels(shot, about_left + 96, about_top + 104, 617, 159)
            maker = blue_pixels(shot, about_left + 96, about_top + 296, 617, 125)
            banner_gap = blue_pixels(shot, about_left + 96, about_top + 264, 617, 30)
            assert description > 3000, "the description does not show (%d blue pixels)" % description
            assert maker > 1000, "the maker's paragraph does not show (%d blue pixels)" % maker
            assert banner_gap < description // 50, "text between the paragraphs (%d blue pixels)" % banner_gap

            s.move(*return_button)
            s.click()
            s.wait_for_window(MENU)
            s.wait_until(lambda: not visible(s, ABOUT), what="the about window to unload")
            s.screenshot(os.path.join(shots, "menu_again.png"))

            time.sleep(1.0)
            s.move(*exit_button)
            s.click()
            status = s.wait_exit(30)
            assert status == 0, "exit status %s:\n%s" % (status, s.log_text())
    print("about end-to-end: ok (music %.2f s after the click; blue text pixels %d and %d)"
          % (delay, description, maker))


if __name__ == "__main__":
    try:
        main(*sys.argv[1:4])
    except HarnessError as error:
        sys.exit("about end-to-end: %s" % error)
