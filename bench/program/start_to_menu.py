#!/usr/bin/env python3
"""Start to menu, measured from outside the installed program: the time from exec until the
menu's window is mapped, and until its panel is painted as it is once settled (the title banner
and the first grade picture match a settled screenshot). Each start runs on a fresh Xvfb with
openbox and a fresh copy of the application folder, so the first start's one-off work (the skin
file written) is in every figure. Screenshots are polled, so the painted figure is a range: after the
last grab that did not show the panel began, before the first that did ended.

    KIWARO_REGISTRY=/tmp/k/registry cmake --install build --prefix /tmp/k/app
    KIWARO_REGISTRY=/tmp/k/registry python3 bench/program/start_to_menu.py /tmp/k/app [starts]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import Session  # noqa: E402

WIDTH, HEIGHT = 1024, 768
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
# The banner (960, 0, 7500 × 1125 twips) down to the first grade picture (840, 1320,
# 1575 × 1200): static art, drawn only once the panel is painted and skinned.
CROP = "%dx%d+%d+%d" % (500, 168, LEFT + 56, TOP)


def grab(s):
    done = subprocess.run(["import", "-window", "root", "-crop", CROP, "+repage", "-depth", "8", "rgb:-"],
                          env=s.env(), capture_output=True, timeout=30)
    return done.stdout


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_start(app_template, settled):
    with tempfile.TemporaryDirectory() as folder:
        app = os.path.join(folder, "app")
        shutil.copytree(app_template, app, symlinks=True)
        for leftover in ("skin.skn",):
            if os.path.exists(os.path.join(app, leftover)):
                os.remove(os.path.join(app, leftover))
        with Session(WIDTH, HEIGHT, timeout=30) as s:
            started = time.monotonic()
            s.start([os.path.join(app, "mavelo")], app)
            s.wait_for_window("语文启蒙")
            mapped = time.monotonic() - started
            polls = []
            painted = None
            # The panel was painted after the last unlike grab began and before the like one ended.
            before = mapped
            deadline = started + 30
            while time.monotonic() < deadline:
                t0 = time.monotonic()
                image = grab(s)
                polls.append(time.monotonic() - t0)
                if settled is None:
                    time.sleep(3)
                    return mapped, None, grab(s), polls
                if image == settled:
                    painted = (before, time.monotonic() - started)
                    break
                before = t0 - started
            time.sleep(1.0)
            rss = resident_kib(s.program.pid)
            s.key("alt+F4")
            return mapped, painted, rss, polls


def main(app, starts):
    _, _, settled, _ = one_start(app, None)
    mapped, painted, polls, resident = [], [], [], []
    for _ in range(starts):
        m, p, rss, poll = one_start(app, settled)
        resident.append(rss)
        mapped.append(m * 1000)
        if p is not None:
            painted.append((p[0] * 1000, p[1] * 1000))
        polls += poll
    load = os.getloadavg()
    print("start to the menu window mapped   median %7.1f ms   max %7.1f ms   (%d starts)"
          % (statistics.median(mapped), max(mapped), len(mapped)))
    if painted:
        early = [p[0] for p in painted]
        late = [p[1] for p in painted]
        print("start to the menu painted         median %7.1f to %7.1f ms   max %7.1f ms   (%d of %d starts)"
              % (statistics.median(early), statistics.median(late), max(late), len(painted), starts))
    print("resident memory with the menu     median %7.1f MiB" % (statistics.median(resident) / 1024))
    print("one screenshot poll               median %7.1f ms" % (statistics.median(polls) * 1000))
    print("load average while measuring      %.2f %.2f %.2f on %d cores" % (load + (os.cpu_count(),)))
    return 0 if len(painted) == starts else 1


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: start_to_menu.py APPLICATION_FOLDER [starts]")
    sys.exit(main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 10))
