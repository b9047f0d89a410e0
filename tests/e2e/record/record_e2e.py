#!/usr/bin/env python3
"""The learning record in the installed program under Xvfb, on its own accessibility bus. Grade 1's
list starts with 十. The child writes 十 with the real pointer, first with two misses, then
cleanly, and 一 cleanly: the stars beside the pad (found by their accessible name) say 学习中. The
parent opens the settings window, finds "学习记录" by its accessible name and clicks it; the
window "Kiwaro→学习记录" shows 十 and 一 in the colour of 学习中; "保存PDF" saves the report through
the real file dialog, and pdftotext finds the child's characters in it; "打印" opens the print
dialog, which is cancelled. "返 回" leads back to the
settings window, and the record file is sound after the program ends.

Arguments: the build folder, the folder that receives the screenshots."""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Bus, HarnessError, Session, install_program, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
MENU = "语文启蒙"
GRADE1 = "Kiwaro→一年级识字"
SETTINGS = "Kiwaro→设置软件"
RECORD = "Kiwaro→学习记录"


def at(left_twips, top_twips, width_twips, height_twips):
    """The screen point in the middle of a control placed in twips on the centred panel."""
    return (LEFT + (left_twips + width_twips // 2) // 15, TOP + (top_twips + height_twips // 2) // 15)


MENU_GRADE1 = at(1080, 3000, 1050, 375)
MENU_SETTINGS = at(7320, 3000, 1050, 375)
NEXT = at(3120, 8400, 1050, 375)
CLEAR = at(8160, 6600, 735, 375)
RETURN_LESSON = at(7800, 8400, 1050, 375)
PAD_X, PAD_Y = LEFT + 600, TOP + 400
STARS = (LEFT + 544, TOP + 504, 49, 40)   # 8160, 7560 twips, 735 × 600

HENG = [(22 + 8 * k, 90 - (7 * k) // 20) for k in range(21)]
SHU = [(89 + k // 2, 18 + 8 * k) for k in range(21)]
YI = [(20 + 8 * k, 104 - k // 5) for k in range(21)]

LEARNING = (255, 190, 70)   # the grid's colour of 学习中

def main(build, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        lists = os.path.join(app, "config", "qmt01.ini")
        with open(lists, "rb") as f:
            records = f.read().decode("gbk").split("\r\n")
        records.remove("104,十")
        with open(lists, "wb") as f:
            f.write("\r\n".join(["104,十"] + records).encode("gbk"))
        with open(os.path.join(app, "config", "name.ini"), "wb") as f:
            f.write("小明\r\n".encode("gbk"))
        report = os.path.join(prefix, "report.pdf")
        with Session(WIDTH, HEIGHT, timeout=60) as s:
            bus = Bus(s)
            try:
                run(s, bus, app, dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **bus.env), shots, report)
            except BaseException:
                s.screenshot(os.path.join(shots, "failure.png"))
                print(s.log_text())
                raise
            finally:
                bus.close()
        record = os.path.join(app, "config", "record.sqlite")
        with sqlite3.connect(record) as db:
            assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
            rows = db.execute("SELECT character, ending, missed, hints FROM attempt ORDER BY id").fetchall()
        print("attempts in the record:", rows)
        assert [r[0] for r in rows] == ["十", "十", "一"], rows
        assert rows[0][2] == 2 and rows[0][3] == 1 and rows[1][2:] == (0, 0), rows
    print("record end-to-end: ok")
    return 0


def run(s, bus, app, env, shots, report):
    def shot(name):
        return s.screenshot(os.path.join(shots, name + ".png"))

    def click_at(point, settle=0.4):
        s.move(*point)
        s.click()
        time.sleep(settle)

    def click_named(name, settle=0.4):
        x, y, w, h = bus.find(name)
        click_at((x + w // 2, y + h // 2), settle)

    def write(points):
        s.move(PAD_X + points[0][0], PAD_Y + points[0][1])
        s.xdotool("mousedown", 1)
        for x, y in points[1:]:
            s.move(PAD_X + x, PAD_Y + y)
        s.xdotool("mouseup", 1)
        time.sleep(0.3)

    s.start([os.path.join(app, "mavelo")], app, env)
    s.wait_for_window(MENU)
    time.sleep(1.0)
    click_at(MENU_GRADE1, settle=0)
    s.wait_for_window(GRADE1, timeout=20)
    time.sleep(1.0)
    stars = bus.find("没写过")
    print("the stars of 十 before writing: 没写过 at", stars)

    write(SHU)
    write(SHU)
    write(HENG)
    write(SHU)
    click_at(CLEAR)
    write(HENG)
    write(SHU)
    time.sleep(0.5)
    lesson = shot("lesson_written")
    stars = bus.find("学习中")
    gold = rgb(lesson, STARS)
    golden = sum(1 for i in range(0, len(gold), 3) if gold[i] > 230 and 160 < gold[i + 1] < 220 and gold[i + 2] < 90)
    print("the stars of 十 after writing it: 学习中 at %s, %d gold pixels" % (stars, golden))
    assert golden > 40, "no gold star beside the pad"

    click_at(NEXT, settle=1.0)
    write(YI)
    time.sleep(0.5)
    shot("lesson_yi")
    bus.find("学习中")
    click_at(RETURN_LESSON, settle=0)
    s.wait_for_window(MENU)
    time.sleep(1.0)
    click_at(MENU_SETTINGS, settle=0)
    s.wait_for_window(SETTINGS)
    time.sleep(1.0)
    shot("settings")
    click_named("学习记录", settle=0)
    s.wait_for_window(RECORD, timeout=20)
    time.sleep(1.5)
    window = shot("record_window")
    grid = bus.find("字表")
    cells = rgb(window, grid)
    learning = sum(1 for i in range(0, len(cells), 3) if tuple(cells[i:i + 3]) == LEARNING)
    print("the grid at %s: %d pixels of 学习中" % (grid, learning))
    assert learning > 2 * 100, "十 and 一 are not shown as 学习中"

    click_named("保存PDF", settle=0)
    dialog = s.wait_for_window("另存为|Save|保存", timeout=15)
    s.xdotool("windowactivate", "--sync", dialog)
    time.sleep(0.5)
    shot("save_dialog")
    s.key("ctrl+a")
    s.type(report)
    s.key("Return")
    s.click_box_button("保存对话框", count=1)
    s.wait_until(lambda: os.path.exists(report) and os.path.getsize(report) > 0, timeout=15, what="the saved report")
    text = subprocess.run(["pdftotext", report, "-"], capture_output=True, check=True, timeout=30).stdout.decode()
    print(text[:600])
    for wanted in ("Kiwaro 学习记录", "小明", "一年级识字", "学习中：", "十", "一"):
        assert wanted in text, "%r is not in the report's text" % wanted
    learning_line = next(line for line in text.splitlines() if line.startswith("学习中："))
    assert "十" in learning_line and "一" in learning_line, learning_line
    shot("record_saved")

    # "打印" opens the system's print dialog; cancelled, it prints nothing.
    click_named("打印", settle=0)
    dialog = s.wait_for_window("打印|Print", timeout=20)
    time.sleep(1.0)
    shot("print_dialog")
    s.xdotool("windowactivate", "--sync", dialog)
    s.key("Escape")
    s.wait_until(lambda: dialog not in s.xdotool("search", "--onlyvisible", "--name", "打印|Print").split(), timeout=10,
                 what="the print dialog closing")

    click_named("返 回", settle=0)
    s.wait_for_window(SETTINGS, timeout=20)
    time.sleep(0.5)
    s.xdotool("key", "--window", s.wait_for_window(SETTINGS), "alt+F4")
    s.wait_exit(20)


if __name__ == "__main__":
    try:
        sys.exit(main(*sys.argv[1:3]))
    except (HarnessError, AssertionError) as error:
        print("FAILED:", error)
        sys.exit(1)
