#!/usr/bin/env python3
"""The real pointer, moved by xdotool, reaches a hover button: its focus event fires once per
entry, leaving gives the focus to the focus box, and a click on the return button ends the program."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Session, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()


def main(program):
    with tempfile.TemporaryDirectory() as app, Session(WIDTH, HEIGHT) as s:
        log = os.path.join(app, "focus.log")
        s.start([program, log], app)
        s.wait_for_window("悬停演示")
        # The panel is centred on the screen.
        left, top = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
        command2 = (left + 48 + 35, top + 560 + 12)   # 720, 8400 twips; 70 × 25 pixels
        command5 = (left + 520 + 35, top + 560 + 12)  # 7800, 8400 twips

        def lines():
            with open(log, encoding="utf-8") as f:
                return f.read().split("\n")[:-1]

        s.wait_until(lambda: lines() == ["focus Pic"], what="the panel holding the focus at opening")
        s.move(*command2)
        s.wait_until(lambda: lines()[-1:] == ["focus previousButton"], what="the focus event on entry")
        s.move(command2[0] + 5, command2[1] + 3)
        s.move(command2[0] - 5, command2[1] - 3)
        s.move(command2[0] + 60, command2[1] - 80)  # out
        s.wait_until(lambda: lines()[-1:] == ["focus focusBox"], what="the focus box taking the focus")
        s.screenshot(os.path.join(app, "shot.png"))
        assert lines() == ["focus Pic", "focus previousButton", "focus focusBox"], lines()
        s.move(*command5)
        s.wait_until(lambda: lines()[-1:] == ["focus returnButton"], what="the second button's focus event")
        # A window just shown ignores presses for the double-click interval; a person's click comes later.
        time.sleep(0.6)
        s.click()
        status = s.wait_exit(15)
        assert status == 0, "exit status %s" % status
        assert lines()[-1] == "click returnButton", lines()
        assert os.path.getsize(os.path.join(app, "shot.png")) > 0
    print("hover end-to-end: ok")


if __name__ == "__main__":
    main(sys.argv[1])
