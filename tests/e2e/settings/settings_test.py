#!/usr/bin/env python3
"""The installed program under Xvfb: the parent opens the settings from the main menu, picks
grade 1, looks up "十", moves it to the top, saves, saves a name with a comma, and goes back to
the menu. Boxes are answered with the pointer, the question before saving the list with Return. The files on disk must hold the new order and the quoted name; where the program has
its lesson windows, grade 1's lesson window must then start with "十".

Arguments: the build folder to install from, and 1 when the program registers its lesson windows."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import HarnessError, Session, install_program, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2


def at(left_twips, top_twips, width_twips, height_twips):
    """The screen point in the middle of a control placed in twips on the centred panel."""
    return (LEFT + (left_twips + width_twips // 2) // 15, TOP + (top_twips + height_twips // 2) // 15)


MENU_SETTINGS = at(7320, 3000, 1050, 375)
MENU_GRADE1 = at(1080, 3000, 1050, 375)
COMBO1 = at(3720, 1560, 1695, 300)
LOOK_UP = at(4320, 2400, 1050, 375)
MOVE_UP = at(4320, 3120, 1050, 375)
SAVE_LIST = at(4320, 5280, 1050, 375)
NAME_BOX = at(6960, 2400, 2535, 375)
SAVE_NAME = at(9600, 2400, 1050, 375)
RETURN = at(10680, 6720, 1050, 375)
LESSON_LOOK_UP = at(5520, 8400, 1050, 375)
# The lesson window's character list, 735 × 4560 twips at 8160, 1320, one pixel inside its edge.
LESSON_LIST = (LEFT + 544 + 1, TOP + 88 + 1, LEFT + 544 + 49 - 1, TOP + 88 + 304 - 1)


def read_gbk(path):
    with open(path, "rb") as f:
        return f.read().decode("gbk")


def wait_file(s, path, predicate, what):
    def holds():
        try:
            return predicate(read_gbk(path))
        except (OSError, UnicodeDecodeError):
            return False
    s.wait_until(holds, timeout=15, what=what)


def click_at(s, point, settle=0.3):
    s.move(*point)
    s.click()
    time.sleep(settle)


def answer_box_with_keyboard(s, title):
    """Presses the default button (Yes, or OK) of the message box with that title with Return: the
    one box of the end-to-end runs answered from the keyboard."""
    box = s.wait_for_window(title, timeout=15)
    s.xdotool("windowactivate", "--sync", box)
    s.key("Return")
    s.wait_until(lambda: not s.xdotool("search", "--onlyvisible", "--name", title), timeout=10,
                 what="the box %r closing" % title)


def type_into_box(s, title, text):
    """Types `text` into the input box with that title and clicks its OK button."""
    s.wait_for_window(title, timeout=15)
    time.sleep(0.3)
    s.type(text)
    s.click_box_button(title, index=0, count=2)  # OK, Cancel


def lesson_list_crop(s, shots, name):
    from PIL import Image
    path = s.screenshot(os.path.join(shots, name + ".png"))
    return Image.open(path).convert("RGB").crop(LESSON_LIST)


def look_up_in_lesson(s, character):
    click_at(s, LESSON_LOOK_UP, settle=0)
    type_into_box(s, "查询", character)
    time.sleep(1.0)


def main(build, lessons_registered, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        lists = os.path.join(app, "config", "qmt01.ini")
        default = read_gbk(lists).split("\r\n")
        assert default[:4] == ["101,一", "102,二", "103,三", "104,十"], default[:4]

        with Session(WIDTH, HEIGHT) as s:
            try:
                run(s, app, env, lists, default, lessons_registered, shots)
            except BaseException:
                s.screenshot(os.path.join(shots, "failure.png"))
                raise
    print("settings end-to-end: ok")


def run(s, app, env, lists, default, lessons_registered, shots):
    s.start([os.path.join(app, "mavelo")], app, env)
    s.wait_for_window("语文启蒙")
    time.sleep(1.0)
    click_at(s, MENU_SETTINGS, settle=0)
    s.wait_for_window("Kiwaro→设置软件")
    time.sleep(1.0)

    # Grade 1 from the drop-down list: its first entry.
    click_at(s, COMBO1, settle=0.8)
    s.key("Home")
    s.key("Return")
    time.sleep(0.8)

    # Look "十" up; it is the fourth entry. Three moves up make it the first.
    click_at(s, LOOK_UP, settle=0)
    type_into_box(s, "查询", "十")
    time.sleep(0.8)
    for _ in range(3):
        click_at(s, MOVE_UP)
    click_at(s, SAVE_LIST, settle=0)
    answer_box_with_keyboard(s, "确认保存")
    s.click_box_button("保存对话框", count=1)
    wait_file(s, lists, lambda text: text.startswith("104,十\r\n"), "the saved list starting with 十")
    saved = read_gbk(lists)
    expected = [default[3]] + default[:3] + default[4:]
    assert saved == "\r\n".join(expected) + "\r\n", saved[:60]

    # A name with a comma is written in quotes, so the lesson window reads it whole.
    click_at(s, NAME_BOX)
    s.type("Tom,Li")
    click_at(s, SAVE_NAME, settle=0)
    s.click_box_button("保存对话框", count=1)
    name = os.path.join(app, "config", "name.ini")
    wait_file(s, name, lambda text: text == '"Tom,Li"\r\n', "the quoted name")
    s.screenshot(os.path.join(shots, "settings.png"))

    click_at(s, RETURN, settle=0)
    s.wait_for_window("语文启蒙")
    time.sleep(0.8)
    click_at(s, MENU_GRADE1, settle=0)
    try:
        s.wait_for_window("Kiwaro→一年级识字", timeout=10)
    except HarnessError:
        if lessons_registered:
            raise
        print("the program has no lesson windows yet: the saved files were checked")
        return
    # The first entry is selected when the window opens; looking "十" up changes nothing
    # only when "十" is that first entry.
    time.sleep(2.0)
    before = lesson_list_crop(s, shots, "lesson_opened")
    look_up_in_lesson(s, "十")
    after = lesson_list_crop(s, shots, "lesson_after_look_up")
    look_up_in_lesson(s, "一")
    moved = lesson_list_crop(s, shots, "lesson_after_second_look_up")
    from PIL import ImageChops
    assert ImageChops.difference(before, after).getbbox() is None, "十 is not the first entry"
    assert ImageChops.difference(before, moved).getbbox() is not None, "the look-up moved no selection"


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] == "1", sys.argv[3])
