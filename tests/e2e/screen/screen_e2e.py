#!/usr/bin/env python3
"""What a child sees of the installed program on a real screen (Xvfb with openbox), answered with
the real pointer throughout:

- the menu's focus box is never seen, also where a wide screen puts its place in the black margin
  and after a hover has given it the focus;
- a double click on "三年级识字" opens grade 3 and nothing more: its second click, landing on
  "上一字", does not open the "警告" box;
- the error box of a load started from a menu button (grade 2 without its pack) answers a click,
  although the button held the mouse;
- grade 1: "上一字" on the first character opens "警告", closed by a click on its button; "查  询"
  opens the input box and the not-found box, both answered by clicks;
- after a click in the list the movie moves on the screen: at least 10 distinct pictures from the
  selection to the end of the first 1.5 s of movie 101 and no still stretch over 250 ms while its
  stroke is written,
  and the pinwheel beside it turns likewise all the while;
- a double click on "返 回" brings the menu back and leaves it open: its second click, landing on
  "退出软件", does not end the program.

Arguments: the build folder (installed into a fresh prefix with a fresh registry) and the folder
that receives the screenshots. The screen size comes from KIWARO_E2E_SCREEN."""
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import HarnessError, Session, install_program, panel_origin, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = panel_origin((WIDTH, HEIGHT))

MENU = "语文启蒙"
GRADE1 = "Kiwaro→一年级识字"
GRADE2 = "Kiwaro→二年级识字"
GRADE3 = "Kiwaro→三年级识字"

FRAME_RATE = 12           # the character movies' frames a second
STROKE_FRAMES = (7, 14)   # movie 101 writes its stroke in these frames
MIN_DISTINCT = 10         # pictures in the first 1.5 s
MAX_STILL = 0.25          # seconds without a change while a stroke is written


def box(left, top, width, height):
    """A control's rectangle on the screen (left, top, width, height) from its place in twips."""
    return (LEFT + left // 15, TOP + top // 15, width // 15, height // 15)


def at(*twips):
    left, top, width, height = box(*twips)
    return (left + width // 2, top + height // 2)


MENU_GRADE1 = at(1080, 3000, 1050, 375)
MENU_GRADE2 = at(1080, 5640, 1050, 375)
MENU_EXIT = at(7320, 8160, 1050, 375)
# The menu's focus box lies on the window, not on the panel: its place is from the screen's corner.
FOCUS_BOX = (6240 // 15, 3960 // 15, 615 // 15, 270 // 15)
PREVIOUS = at(720, 8400, 1050, 375)
LOOK_UP = at(5520, 8400, 1050, 375)
NEXT = at(3120, 8400, 1050, 375)
RETURN = at(7800, 8400, 1050, 375)
# Where buttons of two windows overlap, a double click's second click lands on the other window's
# button: "返 回" on the menu's "退出软件", the menu's "三年级识字" on "上一字".
RETURN_OVER_EXIT = (LEFT + 540, TOP + 564)
GRADE3_OVER_PREVIOUS = (LEFT + 95, TOP + 564)
FIRST_ENTRY = (LEFT + 544 + 24, TOP + 88 + 9)     # the list's first row
# The movie's writing box, clear of the labels, the reading card and the pinwheel; the pinwheel.
MOVIE = (LEFT + 20, TOP + 40, 350, 350)
PINWHEEL = box(60, 5880, 2400, 2400)


def visible(s, name):
    return bool(s.xdotool("search", "--onlyvisible", "--name", name))


def outside_panel(rect):
    """The parts of a screen rectangle that the menu's panel does not cover."""
    left, top, width, height = rect
    parts = []
    if left < LEFT:
        parts.append((left, top, min(width, LEFT - left), height))
    if left + width > LEFT + 800:
        start = max(left, LEFT + 800)
        parts.append((start, top, left + width - start, height))
    return parts


class Run:
    def __init__(self, s, shots):
        self.s, self.shots = s, shots
        self.step = 0

    def shot(self, name):
        self.step += 1
        return self.s.screenshot(os.path.join(self.shots, "%02d_%s.png" % (self.step, name)))

    def click(self, point, settle=0.3):
        self.s.move(*point)
        self.s.click()
        time.sleep(settle)

    def double_click(self, point):
        # A double click as the desktop counts one: the second press inside its 400 ms, late enough
        # for the window that the first click opens to be on the screen.
        self.s.move(*point)
        self.s.xdotool("click", "--repeat", 2, "--delay", 350, 1)

    def open_from_menu(self, point, title, double=False):
        if double:
            self.double_click(point)
        else:
            self.click(point, settle=0)
        self.s.wait_for_window(title, timeout=20)
        self.s.wait_until(lambda: not visible(self.s, MENU), timeout=10, what="the menu to unload")

    def back_to_menu(self, gone):
        time.sleep(0.6)  # the lesson window ignores presses for the double-click interval after showing
        self.click(RETURN, settle=0)
        self.s.wait_for_window(MENU, timeout=20)
        self.s.wait_until(lambda: not visible(self.s, gone), timeout=10, what="%r to unload" % gone)
        time.sleep(0.6)  # the fresh menu ignores presses for the double-click interval


def check_focus_box(r):
    """The focus box takes the focus when the pointer leaves a button, and is never seen."""
    s = r.s
    s.move(*MENU_GRADE1)
    time.sleep(0.3)
    s.move(WIDTH - 3, HEIGHT - 3)  # off the button: the focus box takes the focus
    margin = outside_panel(FOCUS_BOX)
    for i in range(3):  # a caret would blink
        shot = r.shot("focus_box_%d" % i)
        for part in margin:
            crop = rgb(shot, part)
            assert crop.count(0) == len(crop), "the focus box shows in the margin (%s)" % (part,)
        time.sleep(0.35)
    return sum(w * h for _, _, w, h in margin)


def check_movie(r):
    """A click in the list selects movie 101 again; the movie and the pinwheel move on the screen.
    Movie 101 shows frame 1 until frame 7, writes its stroke in frames 7 to 14 and shows frame 17
    after it, at 12 frames a second: with the picture the selection replaces, 11 pictures from the
    click to the end of the movie's first 1.5 s."""
    s = r.s
    # Movie 102 has written its strokes and stands still until it loops after 4.5 s.
    r.click(NEXT, settle=2.5)
    s.move(*FIRST_ENTRY)
    clicked = 0.2
    threading.Timer(clicked, s.click).start()
    movie, pinwheel = s.watch([MOVIE, PINWHEEL], clicked + 2.0)
    r.shot("movie_after_selection")
    changes = [t for t in movie.changes() if t > clicked]
    assert changes, "the movie area never changed after the selection"
    start = changes[0]  # the new movie's frame 1 reaches the screen
    # From the selection to the end of the movie's first 1.5 s on the screen.
    after = (clicked, start + 1.5)
    stroke = (start + (STROKE_FRAMES[0] - 1) / FRAME_RATE, start + STROKE_FRAMES[1] / FRAME_RATE)
    figures = ("movie: %s from the click to 1.5 s into the movie (frame 1 on the screen after %d ms, %d pictures "
               "in the movie's own first 1.5 s), %d ms still at most while the stroke is written; pinwheel: %s") % (
        movie.summary(*after), round(1000 * (start - clicked)), movie.distinct(start, start + 1.5),
        round(1000 * movie.longest_still(*stroke)), pinwheel.summary(*after))
    print("at %dx%d: %s" % (WIDTH, HEIGHT, figures))
    assert movie.distinct(*after) >= MIN_DISTINCT, figures
    assert movie.longest_still(*stroke) <= MAX_STILL, figures
    assert pinwheel.distinct(*after) >= MIN_DISTINCT, figures
    assert pinwheel.longest_still(*after) <= MAX_STILL, figures


def run(s, app, env, shots):
    r = Run(s, shots)
    s.start([os.path.join(app, "mavelo")], app, env)
    s.wait_for_window(MENU)
    time.sleep(1.0)
    r.shot("menu")
    margin = check_focus_box(r)

    # Grade 3 by a double click: its second click lands on "上一字" of the first character.
    r.open_from_menu(GRADE3_OVER_PREVIOUS, GRADE3, double=True)
    time.sleep(1.5)
    r.shot("grade3_after_double_click")
    assert not visible(s, "警告"), "the double click's second click acted on the new window"
    r.back_to_menu(GRADE3)

    # Grade 2 without its pack: the load shows the error box while the menu's button held the mouse.
    r.click(MENU_GRADE2, settle=0)
    s.click_box_button("系统警告", count=1)
    s.wait_for_window(GRADE2, timeout=20)
    r.shot("grade2_after_error")
    r.back_to_menu(GRADE2)

    r.open_from_menu(MENU_GRADE1, GRADE1)
    time.sleep(0.8)
    # "上一字" on the first character: the warning, closed by a click.
    r.click(PREVIOUS, settle=0)
    s.click_box_button("警告", count=1)
    # "查  询": the input box, then the not-found box, both clicked.
    r.click(LOOK_UP, settle=0)
    s.wait_for_window("查询", timeout=15)
    time.sleep(0.3)
    s.paste("龘")
    s.click_box_button("查询", index=0, count=2)  # OK, Cancel
    s.click_box_button("查询", count=1)
    r.shot("after_look_up")

    check_movie(r)

    # "返 回" by a double click: the menu comes back and stays.
    s.move(*RETURN)
    time.sleep(0.3)
    r.double_click(RETURN_OVER_EXIT)
    s.wait_for_window(MENU, timeout=20)
    time.sleep(1.5)
    assert s.running(), "the double click on 返 回 ended the program"
    assert visible(s, MENU), "the menu is not shown"
    r.shot("menu_after_double_click")

    r.click(MENU_EXIT, settle=0)
    status = s.wait_exit(30)
    assert status == 0, "exit status %s:\n%s" % (status, s.log_text())
    print("focus box: %d pixels of its place in the margin stayed black" % margin)


def main(build, shots):
    os.makedirs(shots, exist_ok=True)
    for old in os.listdir(shots):
        os.remove(os.path.join(shots, old))
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        os.remove(os.path.join(app, "QMT02.so"))  # registered, but gone
        with Session(WIDTH, HEIGHT, timeout=30) as s:
            try:
                run(s, app, env, shots)
            except BaseException:
                s.screenshot(os.path.join(shots, "failure.png"))
                raise
    print("screen end-to-end at %dx%d: ok" % (WIDTH, HEIGHT))


if __name__ == "__main__":
    try:
        main(*sys.argv[1:3])
    except HarnessError as error:
        sys.exit("screen end-to-end: %s" % error)
