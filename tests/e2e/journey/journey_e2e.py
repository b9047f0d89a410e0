#!/usr/bin/env python3
"""A child's and a parent's whole journey through the installed program, under Xvfb with openbox,
the real pointer and keyboard (xdotool), and a private PulseAudio server whose null sink is
recorded, so what the program plays is heard and what it silences is checked. Boxes are answered
with the pointer; the file dialog takes its path from the keyboard.

menu → hover grade 1 (voice) → grade 1: the first movie moves and speaks → draw on the pad and
save it through the real file dialog (a 200 × 200 bitmap) → "下一字" → look up "米" → music on
(heard) and off (silence) → back → settings: "十" to the top of grade 1, the child's name and
photo → back → grade 1 starts with "十", shows the name and the photo → back → about: its tune
after about two seconds → back → "退出软件": status 0, no "temp.swf", the saved files hold the
edits.

Arguments: the build folder (installed into a fresh prefix with a fresh registry) and the folder
that receives a screenshot of every step."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import HarnessError, QUIET, RATE, Session, Sink, install_program, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
# The about window's panel has a one-pixel border around its 800 × 600.
ABOUT_LEFT, ABOUT_TOP = (WIDTH - 802) // 2 + 1, (HEIGHT - 602) // 2 + 1

MENU = "语文启蒙"
GRADE1 = "Kiwaro→一年级识字"
SETTINGS = "Kiwaro→设置软件"
ABOUT = "^Kiwaro$"


def box(left, top, width, height, origin=(LEFT, TOP)):
    """A control's rectangle in screen pixels (left, top, width, height) from its place in twips."""
    return (origin[0] + left // 15, origin[1] + top // 15, width // 15, height // 15)


def at(*twips, origin=(LEFT, TOP)):
    """The screen point in the middle of a control placed in twips on a panel."""
    left, top, width, height = box(*twips, origin=origin)
    return (left + width // 2, top + height // 2)


# The menu.
MENU_GRADE1 = at(1080, 3000, 1050, 375)
MENU_SETTINGS = at(7320, 3000, 1050, 375)
MENU_ABOUT = at(7320, 5640, 1050, 375)
MENU_EXIT = at(7320, 8160, 1050, 375)
# The lesson window.
MOVIE = box(0, 600, 8100, 6000)          # the visible part of the movie, clear of list and labels
LIST = box(8160 + 15, 1320 + 15, 735 - 30, 4560 - 30)
PAD = box(9000, 6000, 3000, 3000)
SAVE_PAD = at(8160, 7080, 735, 375)
NEXT = at(3120, 8400, 1050, 375)
LOOK_UP = at(5520, 8400, 1050, 375)
RETURN = at(7800, 8400, 1050, 375)
MUSIC = at(0, 8520, 480, 480)
GREETING = box(1560 - 60, 120, 180 + 120, 315)
PHOTO = box(6330 + 30, 6600 + 30, 1500 - 60, 1200 - 60)
# The settings window.
COMBO1 = at(3720, 1560, 1695, 300)
SET_LOOK_UP = at(4320, 2400, 1050, 375)
MOVE_UP = at(4320, 3120, 1050, 375)
SAVE_LIST = at(4320, 5280, 1050, 375)
NAME_BOX = at(6960, 2400, 2535, 375)
SAVE_NAME = at(9600, 2400, 1050, 375)
PHOTO_BOX = at(6960, 3360, 3615, 375)
SAVE_PHOTO = at(9600, 4080, 1050, 375)
SET_RETURN = at(10680, 6720, 1050, 375)
# The about window.
ABOUT_RETURN = at(10680, 6720, 1050, 375, origin=(ABOUT_LEFT, ABOUT_TOP))

PHOTO_COLOUR = (230, 20, 200)



def count(data, predicate):
    return sum(1 for i in range(0, len(data) - 2, 3) if predicate(data[i], data[i + 1], data[i + 2]))


def changed(a, b):
    """Pixels that differ between two crops of the same rectangle."""
    return sum(1 for i in range(0, len(a) - 2, 3) if a[i:i + 3] != b[i:i + 3])


def blue(r, g, b):
    return b > 180 and r < 90 and g < 90


def near_photo(r, g, b):
    return abs(r - PHOTO_COLOUR[0]) + abs(g - PHOTO_COLOUR[1]) + abs(b - PHOTO_COLOUR[2]) < 60


def dark(r, g, b):
    return r + g + b < 150


def read_gbk(path):
    with open(path, "rb") as f:
        return f.read().decode("gbk")


class Journey:
    def __init__(self, s, sink, app, shots):
        self.s, self.sink, self.app, self.shots = s, sink, app, shots
        self.step = 0

    def shot(self, name):
        self.step += 1
        return self.s.screenshot(os.path.join(self.shots, "%02d_%s.png" % (self.step, name)))

    def move(self, x, y):
        self.s.move(x, y)

    def click(self, point, settle=0.3):
        self.move(*point)
        self.s.click()
        time.sleep(settle)

    def visible(self, name):
        return bool(self.s.xdotool("search", "--onlyvisible", "--name", name))

    def wait_gone(self, name, timeout=10):
        self.s.wait_until(lambda: not self.visible(name), timeout=timeout, what="%r closing" % name)

    def answer(self, title, buttons=1):
        """Clicks the first button (Yes, or OK) of the box with that title."""
        self.s.click_box_button(title, index=0, count=buttons)

    def type_into(self, title, text):
        """Types into the input box with that title and clicks its OK button."""
        self.s.wait_for_window(title, timeout=15)
        time.sleep(0.3)
        self.s.type(text)
        self.answer(title, buttons=2)  # OK, Cancel

    def open_window(self, button, title, gone=MENU, settle=0.8):
        self.click(button, settle=0)
        self.s.wait_for_window(title, timeout=20)
        self.wait_gone(gone)
        time.sleep(settle)

    def list_crop(self, name):
        return rgb(self.shot(name), LIST)

    def wait_file(self, path, predicate, what):
        def holds():
            try:
                return predicate(path)
            except (OSError, UnicodeDecodeError):
                return False
        self.s.wait_until(holds, timeout=15, what=what)


def run(build, shots):
    os.makedirs(shots, exist_ok=True)
    for old in os.listdir(shots):
        os.remove(os.path.join(shots, old))
    with tempfile.TemporaryDirectory(prefix="kiwaro journey ") as prefix:
        app, env = install_program(build, prefix)
        lists = os.path.join(app, "config", "qmt01.ini")
        default = read_gbk(lists).split("\r\n")
        assert default[3] == "104,十", default[:4]
        drawing = os.path.join(prefix, "drawing.bmp")
        photo = os.path.join(prefix, "photo.jpg")
        subprocess.run(["convert", "-size", "150x120", "xc:rgb(%d,%d,%d)" % PHOTO_COLOUR, photo], check=True,
                       timeout=30)

        # PulseAudio's module arguments split at spaces: its folder has none.
        sound_folder = tempfile.mkdtemp(prefix="kiwaro-sound-")
        sink = Sink(sound_folder)
        try:
            with Session(WIDTH, HEIGHT, timeout=30) as s:
                j = Journey(s, sink, app, shots)
                started = time.monotonic()
                s.start([os.path.join(app, "mavelo")], app, dict(env, **sink.env))
                s.wait_for_window(MENU)
                print("menu shown %.2f s after start" % (time.monotonic() - started))
                time.sleep(1.0)
                j.shot("menu")

                # Hovering a grade button speaks its caption.
                mark = sink.frames()
                j.move(*MENU_GRADE1)
                sink.wait_heard(mark, 5, "the grade button's voice")
                j.shot("menu_hover")

                # Grade 1: the first movie moves and speaks.
                # The menu silences its button's voice as it unloads; what follows is the movie's.
                j.open_window(MENU_GRADE1, GRADE1, settle=0)
                mark = sink.frames()
                j.move(WIDTH - 5, HEIGHT - 5)  # the pointer away from every control
                movie, = s.watch([MOVIE], 1.0)
                j.shot("lesson_movie")
                assert movie.distinct() >= 5, "the movie does not move: %s" % movie.summary()
                sink.wait_heard(mark, 6, "the first movie's voice")
                greeting_before = count(rgb(j.shot("lesson_greeting"), GREETING), blue)

                # A stroke on the pad, saved through the real file dialog.
                pad_before = count(rgb(j.shot("pad_empty"), PAD), dark)
                left, top, width, height = PAD
                j.move(left + 30, top + 40)
                s.xdotool("mousedown", 1)
                for step in range(1, 21):
                    j.move(left + 30 + 7 * step, top + 40 + 6 * step)
                s.xdotool("mouseup", 1)
                pad_after = count(rgb(j.shot("pad_drawn"), PAD), dark)
                assert pad_after > pad_before + 300, "the stroke did not show (%d → %d)" % (pad_before, pad_after)
                j.click(SAVE_PAD, settle=0)
                dialog = s.wait_for_window("另存为|Save", timeout=15)
                s.xdotool("windowactivate", "--sync", dialog)
                time.sleep(0.5)
                j.shot("save_dialog")
                s.key("ctrl+a")
                s.type(drawing)
                s.key("Return")
                j.wait_gone("另存为|Save")
                j.wait_file(drawing, lambda p: os.path.getsize(p) > 0, "the saved drawing")
                size = subprocess.run(["identify", "-format", "%w %h", drawing], capture_output=True, check=True,
                                      timeout=30).stdout.decode()
                assert size == "200 200", "the drawing is %s" % size
                saved = rgb(drawing)
                assert count(saved, dark) > 300, "the saved drawing holds no stroke"

                # "下一字" moves the selection; the look-up of "米" moves it again, with no box.
                before = j.list_crop("before_next")
                j.click(NEXT, settle=1.0)
                after_next = j.list_crop("after_next")
                assert changed(before, after_next) > 20, "下一字 did not move the selection"
                j.click(LOOK_UP, settle=0)
                j.type_into("查询", "米")
                time.sleep(1.0)
                after_look_up = j.list_crop("after_look_up_mi")
                assert not j.visible("查询"), "米 was not found"
                assert changed(after_next, after_look_up) > 20, "the look-up of 米 did not move the selection"

                # The movie loops, speaking its character each time round with a pause of about a
                # second; the music fills those pauses while it plays and leaves them silent once off.
                j.click(MUSIC, settle=1.5)
                gap = sink.longest_quiet(sink.frames(), 5.0)
                assert gap < 0.5, "no music: %.1f s of silence while it should play" % gap
                j.shot("music_on")
                j.click(MUSIC, settle=1.0)
                gap = sink.longest_quiet(sink.frames(), 5.0)
                assert gap >= 0.8, "the music plays on after it was switched off"
                j.shot("music_off")

                j.open_window(RETURN, MENU, gone=GRADE1)
                j.shot("menu_again")

                # Settings: "十" to the top of grade 1, the name and the photo.
                j.open_window(MENU_SETTINGS, SETTINGS)
                j.click(COMBO1, settle=0.8)
                s.key("Home")
                s.key("Return")
                time.sleep(0.8)
                j.click(SET_LOOK_UP, settle=0)
                j.type_into("查询", "十")
                time.sleep(0.5)
                for _ in range(3):
                    j.click(MOVE_UP)
                j.click(SAVE_LIST, settle=0)
                j.answer("确认保存", buttons=2)  # Yes, No
                j.answer("保存对话框")
                j.wait_file(lists, lambda p: read_gbk(p).startswith("104,十\r\n"), "the list starting with 十")
                j.click(NAME_BOX)
                s.type("小明")
                j.click(SAVE_NAME, settle=0)
                j.answer("保存对话框")
                name_file = os.path.join(app, "config", "name.ini")
                j.wait_file(name_file, lambda p: read_gbk(p).rstrip("\r\n").strip('"') == "小明", "the saved name")
                j.click(PHOTO_BOX)
                s.key("ctrl+a")
                s.type(photo)
                j.click(SAVE_PHOTO, settle=0)
                j.answer("保存对话框")
                photo_file = os.path.join(app, "config", "photo.ini")
                j.wait_file(photo_file, lambda p: read_gbk(p).rstrip("\r\n").strip('"') == photo, "the saved photo")
                j.shot("settings_saved")
                j.open_window(SET_RETURN, MENU, gone=SETTINGS)

                # Grade 1 again: "十" first, the name in the greeting, the photo in its box.
                j.open_window(MENU_GRADE1, GRADE1)
                j.move(WIDTH - 5, HEIGHT - 5)
                opened = j.shot("lesson_after_settings")
                greeting = count(rgb(opened, GREETING), blue)
                assert greeting > greeting_before + 20, "the name does not show (%d blue pixels, %d before)" % (
                    greeting, greeting_before)
                photo_pixels = count(rgb(opened, PHOTO), near_photo)
                assert photo_pixels > len(rgb(opened, PHOTO)) // 3 * 8 // 10, "the photo does not show"
                first_entry = rgb(opened, LIST)
                j.click(LOOK_UP, settle=0)
                j.type_into("查询", "十")
                time.sleep(1.0)
                assert changed(first_entry, j.list_crop("look_up_shi")) == 0, "十 is not the first entry"

                # About: its tune about two seconds after it opens.
                j.open_window(RETURN, MENU, gone=GRADE1)
                j.move(*MENU_ABOUT)
                time.sleep(2.0)  # the button's own voice ends
                clicked = time.monotonic()
                mark = sink.frames()
                j.open_window(MENU_ABOUT, ABOUT)
                hush = sink.peak(mark + RATE // 3, mark + int(1.5 * RATE))
                assert hush < QUIET, "sound before the about music was due (peak %d)" % hush
                sink.wait_heard(mark + int(1.9 * RATE), 10, "the about window's music")
                waited = (sink.frames() - mark) / RATE
                print("about music heard within %.2f s of the click" % (time.monotonic() - clicked))
                assert waited >= 1.9, waited
                j.shot("about")
                j.open_window(ABOUT_RETURN, MENU, gone=ABOUT)

                # "退出软件" ends the program cleanly.
                j.click(MENU_EXIT, settle=0)
                status = s.wait_exit(30)
                j.shot("after_exit")
                assert status == 0, "exit status %s:\n%s" % (status, s.log_text())
        finally:
            sink.close()
            shutil.rmtree(sound_folder, ignore_errors=True)
        assert not os.path.exists(os.path.join(app, "temp.swf")), "temp.swf was left behind"
        assert read_gbk(lists) == "\r\n".join([default[3]] + default[:3] + default[4:]) + "\r\n"
        assert read_gbk(os.path.join(app, "config", "name.ini")).rstrip("\r\n").strip('"') == "小明"
    print("journey end-to-end: ok")


if __name__ == "__main__":
    try:
        run(sys.argv[1], sys.argv[2])
    except HarnessError as error:
        sys.exit("journey end-to-end: %s" % error)
