#!/usr/bin/env python3
"""Practice sheets from the installed program under Xvfb, on its own accessibility bus. With the
child's name set, the parent opens the settings window, then "学习记录" and, with grade 1 and "本年级的字"
chosen, clicks "保存字帖PDF" (each found by its accessible name); the sheets are saved through the
real file dialog. pdftotext finds the heading, the characters and their pinyin on ten A4 pages;
the file holds no picture and embeds its fonts; its first page is rendered to the screenshots
folder (sheet_page1.png) to look at, and its grid lines stand where the cells are.

Arguments: the build folder, the folder that receives the screenshots."""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Bus, HarnessError, Session, install_program, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
MENU = "语文启蒙"
SETTINGS = "Kiwaro→设置软件"
RECORD = "Kiwaro→学习记录"
MENU_SETTINGS = (LEFT + (7320 + 1050 // 2) // 15, TOP + (3000 + 375 // 2) // 15)

PAGE_DPI = 80
# The first block's model cell (田字格) on the page, in millimetres: 15 from the left, 34 down, 30 wide.
MODEL_MM = (15, 34, 30)


def green(r, g, b):
    return g > r + 30 and g > b + 20


def main(build, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        with open(os.path.join(app, "config", "name.ini"), "wb") as f:
            f.write("小明\r\n".encode("gbk"))
        sheets = os.path.join(prefix, "sheets.pdf")
        with Session(WIDTH, HEIGHT, timeout=60) as s:
            bus = Bus(s)
            try:
                run(s, bus, app, dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **bus.env), shots, sheets)
            except BaseException:
                s.screenshot(os.path.join(shots, "failure.png"))
                print(s.log_text())
                raise
            finally:
                bus.close()
        check(sheets, shots)
    print("sheets end-to-end: ok")
    return 0


def run(s, bus, app, env, shots, sheets):
    def click_named(name, settle=0.4):
        x, y, w, h = bus.find(name)
        s.move(x + w // 2, y + h // 2)
        s.click()
        time.sleep(settle)

    s.start([os.path.join(app, "mavelo")], app, env)
    s.wait_for_window(MENU)
    time.sleep(1.0)
    s.move(*MENU_SETTINGS)
    s.click()
    s.wait_for_window(SETTINGS, timeout=20)
    time.sleep(1.0)
    click_named("学习记录", settle=0)
    s.wait_for_window(RECORD, timeout=20)
    time.sleep(1.5)
    bus.find("本年级的字")  # the choice, named by the entry it shows
    bus.find("打印字帖")
    s.screenshot(os.path.join(shots, "record_window.png"))

    click_named("保存字帖PDF", settle=0)
    dialog = s.wait_for_window("另存为|Save|保存", timeout=15)
    s.xdotool("windowactivate", "--sync", dialog)
    time.sleep(0.5)
    s.screenshot(os.path.join(shots, "save_dialog.png"))
    s.key("ctrl+a")
    s.type(sheets)
    s.key("Return")
    s.click_box_button("保存对话框", count=1)
    s.wait_until(lambda: os.path.exists(sheets) and os.path.getsize(sheets) > 0, timeout=20, what="the saved sheets")
    s.screenshot(os.path.join(shots, "record_saved.png"))

    click_named("返 回", settle=0)
    s.wait_for_window(SETTINGS, timeout=20)
    time.sleep(0.5)
    s.xdotool("key", "--window", s.wait_for_window(SETTINGS), "alt+F4")
    s.wait_exit(20)


def check(sheets, shots):
    def tool(*args):
        return subprocess.run(list(args), capture_output=True, check=True, timeout=60).stdout.decode()

    text = tool("pdftotext", "-layout", sheets, "-")
    print(text[:400])
    for wanted in ("小明的字帖", "一", "yī", "二", "èr", "十", "shí", "第 1 页 / 共 10 页", "第 10 页 / 共 10 页"):
        assert wanted in text, "%r is not in the sheets' text" % wanted
    info = tool("pdfinfo", sheets)
    assert re.search(r"Pages:\s+10\n", info) and "(A4)" in info, info
    images = tool("pdfimages", "-list", sheets).splitlines()
    assert len(images) == 2, "the sheets hold pictures: %s" % images
    fonts = tool("pdffonts", sheets).splitlines()[2:]
    assert fonts and all(" yes " in f for f in fonts), fonts
    print("%d bytes, fonts: %s" % (os.path.getsize(sheets), [f.split()[0] for f in fonts]))

    page = os.path.join(shots, "sheet_page1")
    tool("pdftoppm", "-r", str(PAGE_DPI), "-f", "1", "-l", "1", "-singlefile", "-png", sheets, page)
    from PIL import Image
    with Image.open(page + ".png") as image:
        width = image.size[0]
    pixels = rgb(page + ".png")
    left, top, size = (round(v / 25.4 * PAGE_DPI) for v in MODEL_MM)

    def is_green(x, y):
        return any(green(*pixels[3 * (yy * width + xx):3 * (yy * width + xx) + 3])
                   for xx in (x - 1, x, x + 1) for yy in (y - 1, y, y + 1))

    edges = [(left + i, top) for i in range(2, size - 2)] + [(left, top + i) for i in range(2, size - 2)]
    found = sum(1 for x, y in edges if is_green(x, y))
    assert found > 0.95 * len(edges), "the first 田字格 is not where it belongs: %d of %d" % (found, len(edges))


if __name__ == "__main__":
    try:
        sys.exit(main(*sys.argv[1:3]))
    except (HarnessError, AssertionError, subprocess.CalledProcessError) as error:
        print("FAILED:", error)
        sys.exit(1)
