#!/usr/bin/env python3
"""The pad checks the child's strokes, in the installed program under Xvfb with the real pointer and
a recorded PulseAudio sink. Grade 1's list starts with 十 (a parent moved it up). Written the
wrong way, the 竖 first, twice: nothing is accepted, no star shows and no cheer is heard, and
after the second miss the 横 shows faintly with its start marked. "清 除" starts again; written
in order, the 横 then the 竖: the star shows in the pad's corner and the cheer is heard. Cleared
again, 十 written small and off-centre (60 % of the pad, 12 % right and down of its middle): the
star shows, and the neat strokes lie on the child's.

Arguments: the build folder, the folder that receives the screenshots, the cheer's wave file."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import HarnessError, RATE, Session, Sink, install_program, rgb, screen_size  # noqa: E402

WIDTH, HEIGHT = screen_size()
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
MENU = "语文启蒙"
GRADE1 = "Kiwaro→一年级识字"
MENU_GRADE1 = (LEFT + (1080 + 1050 // 2) // 15, TOP + (3000 + 375 // 2) // 15)
PAD_X, PAD_Y = LEFT + 600, TOP + 400     # 9000, 6000 twips; 200 × 200 pixels
CLEAR = (LEFT + (8160 + 735 // 2) // 15, TOP + (6600 + 375 // 2) // 15)

# 十 on the pad, in its pixels: the 横 from left to right, the 竖 from top to bottom.
HENG = [(22 + 8 * k, 90 - (7 * k) // 20) for k in range(21)]
SHU = [(89 + k // 2, 18 + 8 * k) for k in range(21)]
HINT_START = (22, 89)     # where the 横 starts: marked in the pen's coral
HINT_FAINT = (140, 80)    # on the 横's way, away from the ink of the two 竖
STAR = (140, 0, 60, 60)   # the pad's top-right corner
WRITTEN = (43, 45, 66)    # the colour of the neat strokes


def placed(points, size=0.6, shift=24):
    """The points of a stroke written smaller about the pad's middle and moved right and down."""
    return [(round(100 + size * (x - 100)) + shift, round(100 + size * (y - 100)) + shift) for x, y in points]


def pad_pixel(shot, x, y):
    return tuple(rgb(shot, (PAD_X + x, PAD_Y + y, 1, 1)))


def star_pixels(shot):
    left, top, width, height = STAR
    data = rgb(shot, (PAD_X + left, PAD_Y + top, width, height))
    return sum(1 for i in range(0, len(data), 3) if data[i] > 230 and 170 < data[i + 1] < 230 and data[i + 2] < 80)


def coral(pixel):
    r, g, b = pixel
    return r > 220 and 60 < g < 140 and b < 100


def main(build, shots, cheer):
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as prefix:
        app, env = install_program(build, prefix)
        # A parent moved 十 to the top of grade 1's list.
        lists = os.path.join(app, "config", "qmt01.ini")
        with open(lists, "rb") as f:
            records = f.read().decode("gbk").split("\r\n")
        records.remove("104,十")
        with open(lists, "wb") as f:
            f.write("\r\n".join(["104,十"] + records).encode("gbk"))

        sound_folder = tempfile.mkdtemp(prefix="kiwaro-sound-")
        sink = Sink(sound_folder)
        try:
            with Session(WIDTH, HEIGHT, timeout=60) as s:
                def shot(name):
                    return s.screenshot(os.path.join(shots, name + ".png"))

                def write(points):
                    """Draws one stroke; returns the recording's length when the pen lifts."""
                    s.move(PAD_X + points[0][0], PAD_Y + points[0][1])
                    s.xdotool("mousedown", 1)
                    for x, y in points[1:]:
                        s.move(PAD_X + x, PAD_Y + y)
                    lifted = sink.frames()
                    s.xdotool("mouseup", 1)
                    time.sleep(0.3)
                    return lifted

                s.start([os.path.join(app, "mavelo")], app, dict(env, **sink.env))
                s.wait_for_window(MENU)
                time.sleep(1.0)
                s.move(*MENU_GRADE1)
                time.sleep(0.5)
                s.click()
                s.wait_for_window(GRADE1, timeout=20)
                s.move(PAD_X + 100, PAD_Y - 60)  # off every button, so no voice starts
                time.sleep(1.0)
                empty = shot("pad_empty")
                assert star_pixels(empty) == 0, "a star before anything was written"

                # The wrong way: the 竖 first, twice.
                mark = sink.frames()
                write(SHU)
                once = shot("wrong_once")
                write(SHU)
                twice = shot("wrong_twice")
                time.sleep(1.5)
                wrong_likeness = sink.likeness(cheer, mark, sink.frames())
                faint_once, faint = pad_pixel(once, *HINT_FAINT), pad_pixel(twice, *HINT_FAINT)
                start_once, start = pad_pixel(once, *HINT_START), pad_pixel(twice, *HINT_START)
                print("wrong order: the 横's way %s → %s, its start %s → %s, star pixels %d, cheer likeness %.2f"
                      % (faint_once, faint, start_once, start, star_pixels(twice), wrong_likeness))
                assert faint_once == (255, 255, 255) and not coral(start_once), "a hint after one miss"
                assert 170 < sum(faint) / 3 < 235, "no faint 横 after two misses: %s" % (faint,)
                assert coral(start), "the 横's start is not marked: %s" % (start,)
                assert star_pixels(twice) == 0, "a star for strokes in the wrong order"
                assert wrong_likeness < 0.4, "the cheer was heard for strokes in the wrong order"

                # "清 除" starts again; in order this time.
                s.move(*CLEAR)
                time.sleep(0.3)
                s.click()
                time.sleep(0.5)
                cleared = shot("cleared")
                assert pad_pixel(cleared, *HINT_START) == (255, 255, 255), "clearing left the hint"
                write(HENG)
                # Moving the pointer along a stroke can take seconds on a busy machine: the cheer is
                # looked for from the moment the pen lifts.
                mark = write(SHU)
                time.sleep(1.0)
                done = shot("right_order")
                end = mark + int(2.0 * RATE)
                right_likeness = sink.likeness(cheer, mark, end)
                neat = pad_pixel(done, 100, 86)
                print("right order: star pixels %d, the 横 at its middle %s, cheer likeness %.2f"
                      % (star_pixels(done), neat, right_likeness))
                assert star_pixels(done) > 150, "no star after 十 was written in order"
                assert sum(neat) < 3 * 90, "the 横 is not drawn: %s" % (neat,)
                assert right_likeness > 0.6, "the cheer was not heard"

                # Cleared again; 十 small and off-centre.
                s.move(*CLEAR)
                time.sleep(0.3)
                s.click()
                time.sleep(0.5)
                small_heng, small_shu = placed(HENG), placed(SHU)
                write(small_heng)
                half = shot("small_heng")
                write(small_shu)
                time.sleep(0.5)
                small = shot("small_done")
                neat_heng = pad_pixel(small, *small_heng[len(small_heng) // 2])
                neat_shu = pad_pixel(small, *small_shu[len(small_shu) * 3 // 4])
                print("small and off-centre: star pixels %d after the 横, %d after the 竖; the neat 横 %s, 竖 %s"
                      % (star_pixels(half), star_pixels(small), neat_heng, neat_shu))
                assert star_pixels(half) == 0, "a star after the first stroke"
                assert star_pixels(small) > 150, "no star after a small, off-centre 十 written in order"
                for pixel in (neat_heng, neat_shu):
                    assert all(abs(a - b) <= 12 for a, b in zip(pixel, WRITTEN)), "no neat stroke on the child's: %s" % (pixel,)
                return 0
        except (HarnessError, AssertionError) as error:
            print("FAILED:", error)
            return 1
        finally:
            sink.close()
            shutil.rmtree(sound_folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
