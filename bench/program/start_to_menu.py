#!/usr/bin/env python3
"""Start to menu, measured from outside the installed program, beside a floor program in the same
run: the time from exec until the menu's panel is on screen as it is once settled (the title
banner and the first grade picture), and the same for the floor, a Qt Widgets window that shows a
line in each of the two Arphic fonts at that place (bench/program/floor.cpp, built with the
benchmarks). The two programs start in turn, so both see the same load. Each start runs on a fresh
Xvfb with openbox and, for the program, a fresh copy of the application folder, so the first
start's one-off work (the skin file written) is in every figure. The screen is read from the X
server's framebuffer every millisecond or so, which costs next to nothing and never waits for the
program. Resident memory is read a second after the panel is painted.

    KIWARO_REGISTRY=/tmp/k/registry cmake --install build --prefix /tmp/k/app
    KIWARO_REGISTRY=/tmp/k/registry python3 bench/program/start_to_menu.py /tmp/k/app [starts] [floor]

The floor program defaults to build/bench/program/bench_start_floor ($KIWARO_BUILD_DIR when set).

With --skins, the program starts instead with each crafted skin bundle of
tests/shell/skin/crafted_skins.py put in place of its skin file (the FIFO and the picture elsewhere
that they name are made first), beside starts with its own skin; a start that shows no menu within
the time-out (60 s unless given) counts as that long; our own bundle already in place
($KIWARO_BUILD_DIR/content/art/skin.skn) is timed too:

    KIWARO_REGISTRY=/tmp/k/registry python3 bench/program/start_to_menu.py --skins /tmp/k/app [starts] [time-out]
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from harness import Session  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "shell", "skin"))
import crafted_skins  # noqa: E402

WIDTH, HEIGHT = 1024, 768
LEFT, TOP = (WIDTH - 800) // 2, (HEIGHT - 600) // 2
# The banner (960, 0, 7500 × 1125 twips) down to the first grade picture (840, 1320,
# 1575 × 1200): static art, drawn only once the panel is painted and skinned. The floor draws its
# two lines into the same rectangle.
CROP = (LEFT + 56, TOP, 500, 168)
POLL = 0.001
GOAL_RATIO = 1.25


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_start(argv, app_template, settled, skin=None, timeout=30):
    """Starts once; (ms to the settled picture or None, resident KiB, the picture after 3 s).
    `skin` is a bundle put in place of the skin file, which is otherwise written by the start."""
    with tempfile.TemporaryDirectory() as folder:
        cwd = folder
        if app_template:
            cwd = os.path.join(folder, "app")
            shutil.copytree(app_template, cwd, symlinks=True)
            if os.path.exists(os.path.join(cwd, "skin.skn")):
                os.remove(os.path.join(cwd, "skin.skn"))
            if skin:
                shutil.copyfile(skin, os.path.join(cwd, "skin.skn"))
            argv = [os.path.join(cwd, argv[0])]
        with Session(WIDTH, HEIGHT, timeout=timeout) as s:
            read, release = s.region_reader(CROP)
            try:
                painted = None
                started = time.monotonic()
                s.start(argv, cwd)
                deadline = started + timeout
                if settled is not None:
                    while time.monotonic() < deadline:
                        if read() == settled:
                            painted = (time.monotonic() - started) * 1000
                            break
                        if not s.running():
                            raise RuntimeError("%s ended:\n%s" % (argv[0], s.log_text()))
                        time.sleep(POLL)
                time.sleep(1.0 if settled is not None else 3.0)
                rss = resident_kib(s.program.pid)
                picture = read()
            finally:
                release()
            return painted, rss, picture


def summary(what, painted, resident, starts):
    if not painted:
        print("%-30s never painted as settled in %d starts" % (what, starts))
        return None
    print("%-30s painted median %7.1f ms   min %7.1f   max %7.1f   (%d of %d starts)   resident %6.1f MiB"
          % (what, statistics.median(painted), min(painted), max(painted), len(painted), starts,
             statistics.median(resident) / 1024))
    return statistics.median(painted)


def main(app, starts, floor):
    programs = {"the program, menu": (["mavelo"], app), "the floor, Qt and two fonts": ([floor], None)}
    settled = {name: one_start(argv, template, None)[2] for name, (argv, template) in programs.items()}
    painted = {name: [] for name in programs}
    resident = {name: [] for name in programs}
    loads = []
    for _ in range(starts):
        for name, (argv, template) in programs.items():
            ms, rss, _ = one_start(argv, template, settled[name])
            if ms is not None:
                painted[name].append(ms)
            resident[name].append(rss)
            loads.append(os.getloadavg()[0])
    medians = [summary(name, painted[name], resident[name], starts) for name in programs]
    if all(medians):
        ratio = medians[0] / medians[1]
        print("program / floor                ratio %.2f (goal %.2f: %s)   resident %+.1f MiB"
              % (ratio, GOAL_RATIO, "met" if ratio <= GOAL_RATIO else "MISSED",
                 (statistics.median(resident["the program, menu"]) -
                  statistics.median(resident["the floor, Qt and two fonts"])) / 1024))
    print("load average while measuring   %.2f to %.2f (median %.2f) on %d cores"
          % (min(loads), max(loads), statistics.median(loads), os.cpu_count()))
    return 0 if all(len(p) == starts for p in painted.values()) else 1


def crafted(app, starts, timeout, own_skin):
    """Time to the menu with each crafted skin beside our own, in rounds that start each once, so
    that all see the same load; a start past the time-out counts as it, and is not tried again."""
    fifo = "/tmp/kiwaro-skin.fifo"
    elsewhere = "/tmp/kiwaro-skin-elsewhere.png"
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    with open(elsewhere, "wb") as f:
        f.write(crafted_skins.png(64, 64))
    rcc = os.environ.get("KIWARO_RCC", "/usr/lib/qt6/libexec/rcc")
    with tempfile.TemporaryDirectory() as folder:
        crafted_skins.main(rcc, folder, fifo, elsewhere)
        # Our own bundle already in place tells the cost of a skin file found at the start from
        # that of a damaged one written again.
        skins = [("our own skin", None)] + ([("ours, in place", own_skin)] if os.path.exists(own_skin) else []) + \
            [(name, os.path.join(folder, name + ".skn")) for name in crafted_skins.bundles(fifo, elsewhere)]
        settled = one_start(["mavelo"], app, None)[2]
        times = {name: [] for name, _ in skins}
        resident = {name: [] for name, _ in skins}
        loads = []
        for _ in range(starts):
            for name, skin in skins:
                if times[name] and max(times[name]) >= timeout * 1000:
                    continue
                ms, rss, _ = one_start(["mavelo"], app, settled, skin, timeout)
                times[name].append(ms if ms is not None else timeout * 1000)
                resident[name].append(rss)
                loads.append(os.getloadavg()[0])
    ours = statistics.median(times["our own skin"])
    for name, _ in skins:
        t = times[name]
        median = statistics.median(t)
        print("%-16s menu median %8.1f ms   min %8.1f   max %8.1f   (%d starts)   %+8.1f ms beside ours   "
              "resident %6.1f MiB%s" % (name, median, min(t), max(t), len(t), median - ours,
                                         max(resident[name]) / 1024,
                                         "   NO MENU within %d s" % timeout if max(t) >= timeout * 1000 else ""))
    print("load average while measuring   %.2f to %.2f (median %.2f) on %d cores"
          % (min(loads), max(loads), statistics.median(loads), os.cpu_count()))
    return 0


if __name__ == "__main__":
    build = os.environ.get("KIWARO_BUILD_DIR", os.path.join(HERE, "..", "..", "build"))
    if len(sys.argv) > 2 and sys.argv[1] == "--skins":
        sys.exit(crafted(os.path.abspath(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 5,
                         int(sys.argv[4]) if len(sys.argv) > 4 else 60,
                         os.path.join(build, "content", "art", "skin.skn")))
    if len(sys.argv) < 2:
        sys.exit("usage: start_to_menu.py APPLICATION_FOLDER [starts] [floor program]")
    floor_program = sys.argv[3] if len(sys.argv) > 3 else os.path.join(build, "bench", "program", "bench_start_floor")
    if not os.access(floor_program, os.X_OK):
        sys.exit("no floor program at %s: build it with `ninja -C build benchmarks`" % floor_program)
    sys.exit(main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 10,
                  os.path.abspath(floor_program)))
