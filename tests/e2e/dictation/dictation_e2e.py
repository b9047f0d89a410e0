#!/usr/bin/env python3
"""Dictation in the installed program under Xvfb, with the real pointer, a recorded PulseAudio sink
and the controls found by their accessible names over AT-SPI. In grade 1's lesson (十 moved up
behind 一 by a parent) the child writes 一 and 十; the menu's "听写练习" opens the dictation, whose
voice is heard; both are written from memory on "写字板", each bringing its star; "下一个" after
the last shows the result with both stars and the time; the record file holds both attempts,
written from memory.

Arguments: the build folder, the folder that receives the screenshots."""
import os
import shutil
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Bus, HarnessError, Session, Sink, install_program, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
MENU = "语文启蒙"
GRADE1 = "Kiwaro→一年级识字"
DICTATION = "Kiwaro→听写练习"
MENU_GRADE1 = (LEFT + (1080 + 1050 // 2) // 15, TOP + (3000 + 375 // 2) // 15)
LESSON_PAD = (LEFT + 600, TOP + 400)  # 9000, 6000 twips; 200 × 200 pixels
NEXT_CHARACTER = (LEFT + (3120 + 1050 // 2) // 15, TOP + (8400 + 375 // 2) // 15)
LESSON_RETURN = (LEFT + (7800 + 1050 // 2) // 15, TOP + (8400 + 375 // 2) // 15)

# On a 200-pixel pad: the 横 from left to right, the 竖 from top to bottom.
HENG = [(22 + 8 * k, 90 - (7 * k) // 20) for k in range(21)]
SHU = [(89 + k // 2, 18 + 8 * k) for k in range(21)]
STAR = (140, 0, 60, 60)  # the pad's top-right corner


def star_pixels(shot, pad):
    from PIL import Image
    with Image.open(shot) as image:
        image = image.convert("RGB")
        left, top, width, height = STAR
        gold = 0
        for y in range(top, top + height):
            for x in range(left, left + width):
                r, g, b = image.getpixel((pad[0] + x, pad[1] + y))
                gold += r > 230 and 170 < g < 230 and b < 80
        return gold


def main(build, shots):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        lists = os.path.join(app, "config", "qmt01.ini")
        with open(lists, "rb") as f:
            records = f.read().decode("gbk").split("\r\n")
        records.remove("104,十")
        records.insert(1, "104,十")
        with open(lists, "wb") as f:
            f.write("\r\n".join(records).encode("gbk"))

        sound_folder = tempfile.mkdtemp(prefix="kiwaro-sound-")
        sink = Sink(sound_folder)
        bus = None
        try:
            with Session(WIDTH, HEIGHT, timeout=60) as s:
                bus = Bus(s)

                def shot(name):
                    return s.screenshot(os.path.join(shots, name + ".png"))

                def write(pad, points):
                    s.move(pad[0] + points[0][0], pad[1] + points[0][1])
                    s.xdotool("mousedown", 1)
                    for x, y in points[1:]:
                        s.move(pad[0] + x, pad[1] + y)
                    s.xdotool("mouseup", 1)
                    time.sleep(0.3)

                def click(point):
                    s.move(*point)
                    time.sleep(0.4)
                    s.click()

                def click_named(name):
                    x, y, w, h = bus.find(name)
                    click((x + w // 2, y + h // 2))

                program_env = dict(env, **sink.env, **bus.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
                s.start([os.path.join(app, "mavelo")], app, program_env)
                s.wait_for_window(MENU)
                time.sleep(1.0)

                # The lesson: 一, then 十.
                click(MENU_GRADE1)
                s.wait_for_window(GRADE1, timeout=20)
                s.move(LESSON_PAD[0] + 100, LESSON_PAD[1] - 60)
                time.sleep(1.0)
                write(LESSON_PAD, HENG)
                click(NEXT_CHARACTER)
                time.sleep(1.0)
                write(LESSON_PAD, HENG)
                write(LESSON_PAD, SHU)
                shot("lesson_written")
                click(LESSON_RETURN)
                s.wait_for_window(MENU, timeout=20)
                time.sleep(1.0)

                # Dictation, by the button's accessible name.
                mark = sink.frames()
                click_named("听写练习")
                s.wait_for_window(DICTATION, timeout=20)
                sink.wait_heard(mark, 10, "the dictation's voice")
                px, py, pw, ph = bus.find("写字板")
                pad = (px, py)
                print("pad at %d, %d, %d × %d; voice heard, peak %d" % (px, py, pw, ph, sink.peak(mark)))
                time.sleep(0.5)
                shot("first_offered")

                write(pad, HENG)  # 一
                time.sleep(0.5)
                first = shot("first_written")
                first_star = star_pixels(first, pad)
                click_named("下一个")
                time.sleep(1.5)
                write(pad, HENG)  # 十
                write(pad, SHU)
                time.sleep(0.5)
                second = shot("second_written")
                second_star = star_pixels(second, pad)
                print("star pixels: 一 %d, 十 %d" % (first_star, second_star))
                assert first_star > 150, "no star after 一 was written from memory"
                assert second_star > 150, "no star after 十 was written from memory"

                click_named("下一个")
                time.sleep(1.0)
                shot("result")
                result, _ = bus.containing("用时")
                print("result:", result)
                assert "一 ★" in result and "十 ★" in result, "the result lacks a star: %s" % result

                click_named("返 回")
                s.wait_for_window(MENU, timeout=20)
                time.sleep(0.5)
                click_named("退出软件")
                if s.wait_exit(20) != 0:
                    raise HarnessError("the program did not end cleanly")

            with sqlite3.connect(os.path.join(app, "config", "record.sqlite")) as db:
                rows = db.execute("SELECT character, place, ending FROM attempt ORDER BY id").fetchall()
            print("record:", rows)
            assert ("一", 0, 0) in rows and ("十", 0, 0) in rows, "the lesson's attempts are not in the record"
            dictated = [r for r in rows if r[1] == 1]
            assert dictated == [("一", 1, 0), ("十", 1, 0)], "the dictation's attempts: %s" % dictated
            return 0
        except (HarnessError, AssertionError) as error:
            print("FAILED:", error)
            return 1
        finally:
            if bus is not None:
                bus.close()
            sink.close()
            shutil.rmtree(sound_folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
