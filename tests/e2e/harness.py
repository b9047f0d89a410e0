#!/usr/bin/env python3
"""End-to-end runs of a real program under Xvfb.

A Session starts its own X server on a free display (and openbox, so windows are managed as on a
desktop), starts the program with a given application folder as its working folder, lets the test
drive the real pointer and keyboard with xdotool, takes screenshots from the X server (as `import` does),
and waits for the program's exit status. Every wait is bounded; closing the session stops what it
started. Every run is made at both screen sizes a child meets, 1024 × 768 and 1920 × 1080: ctest runs each
script once a size and passes the size in KIWARO_E2E_SCREEN ("1920x1080"); `screen_size()` reads it.
Boxes are answered with the real pointer (`click_box_button`); `watch` samples rectangles of the
screen over time, to measure animations as they reach the screen.
Use it as a context manager:

    with Session(*screen_size()) as s:
        s.start([program, arg], app_folder)
        s.wait_for_window("Kiwaro")
        s.move(100, 200); s.click()
        s.screenshot("/tmp/shot.png")
        status = s.wait_exit(10)
"""
import array
import hashlib
import math
import mmap
import operator
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time


class HarnessError(RuntimeError):
    pass


def install_program(build, prefix):
    """Installs the build's application folder into `prefix`/app, its packs registered in a
    registry of its own; gives the folder and the environment that names that registry."""
    app = os.path.join(prefix, "app")
    env = {"KIWARO_REGISTRY": os.path.join(prefix, "registry")}
    subprocess.run(["cmake", "--install", build, "--prefix", app], env=dict(os.environ, **env), check=True,
                   stdout=subprocess.DEVNULL, timeout=240)
    return app, env


def rgb(picture, rect=None):
    """The 8-bit RGB bytes, row by row, of a rectangle (left, top, width, height) of a picture file,
    or of all of it."""
    from PIL import Image
    with Image.open(picture) as image:
        image = image.convert("RGB")
        if rect is not None:
            left, top, width, height = rect
            image = image.crop((left, top, left + width, top + height))
        return image.tobytes()


# What a Sink records: frames a second, s16le stereo (four bytes a frame).
RATE = 44100
LOUD = 1500   # a peak above this is something played
QUIET = 300   # a peak below this is silence


def screen_size():
    """The screen size of this run: KIWARO_E2E_SCREEN ("1920x1080"), 1024 × 768 when unset."""
    width, height = os.environ.get("KIWARO_E2E_SCREEN", "1024x768").lower().split("x")
    return int(width), int(height)


def panel_origin(size, panel=(800, 600)):
    """The screen point of the top-left corner of a panel centred on a screen of `size`."""
    return (size[0] - panel[0]) // 2, (size[1] - panel[1]) // 2


class Watch:
    """What a rectangle of the screen showed while it was sampled: the pictures in order, with the
    time of each sample (seconds from the start)."""

    def __init__(self):
        self.times = []
        self.digests = []

    def settle(self):
        """Drops pictures seen in one sample only: a read while the server was drawing, half old and
        half new, is no picture the screen showed."""
        d = self.digests
        keep = [i for i in range(len(d)) if (i > 0 and d[i] == d[i - 1]) or (i + 1 < len(d) and d[i] == d[i + 1])]
        self.times = [self.times[i] for i in keep]
        self.digests = [d[i] for i in keep]

    def distinct(self, start=0.0, end=None):
        return len({d for t, d in zip(self.times, self.digests) if t >= start and (end is None or t < end)})

    def changes(self):
        """The times at which the picture changed."""
        return [t for t, a, b in zip(self.times[1:], self.digests, self.digests[1:]) if a != b]

    def longest_still(self, start=0.0, end=None):
        """The longest time, in seconds, between two changes (or the window's edges) within [start, end)."""
        end = self.times[-1] if end is None else min(end, self.times[-1])
        marks = [start] + [t for t in self.changes() if start < t < end] + [end]
        return max(b - a for a, b in zip(marks, marks[1:]))

    def summary(self, start=0.0, end=None):
        """The figures of the samples within [start, end)."""
        end = self.times[-1] if end is None else end
        return "%d samples, %d changes, %d distinct pictures, longest still %d ms" % (
            sum(1 for t in self.times if start <= t < end), sum(1 for t in self.changes() if start <= t < end),
            self.distinct(start, end), round(1000 * self.longest_still(start, end)))


class Session:
    def __init__(self, width=1024, height=768, window_manager=True, timeout=60):
        self.size = (width, height)
        self.window_manager = window_manager
        self.timeout = timeout
        self.display = None
        self._xvfb = None
        self._wm = None
        self.program = None
        self._clipboards = []
        self._window_seen = 0.0
        self._logdir = tempfile.mkdtemp(prefix="kiwaro-e2e-")

    # ---- lifetime

    def __enter__(self):
        self.open()
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self):
        # Xvfb picks a free display itself and writes its number to the pipe.
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
             "-fbdir", self._logdir],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=self._log("xvfb"))
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self._xvfb.poll() is not None:
                raise HarnessError("Xvfb did not start")
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        if self.window_manager and shutil.which("openbox"):
            self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), stdout=subprocess.DEVNULL,
                                        stderr=self._log("openbox"))
            time.sleep(0.5)

    def close(self):
        for proc in (self.program, *self._clipboards, self._wm, self._xvfb):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(5)
        # The server's framebuffer file: the size of the screen, of no use once it has gone.
        try:
            os.remove(os.path.join(self._logdir, "Xvfb_screen0"))
        except OSError:
            pass

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("QT_QPA_PLATFORM", None)  # the real X platform, not offscreen
        env.pop("WAYLAND_DISPLAY", None)
        if extra:
            env.update(extra)
        return env

    def _log(self, name):
        return open(os.path.join(self._logdir, name + ".log"), "wb")

    def log_text(self, name="program"):
        try:
            with open(os.path.join(self._logdir, name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    # ---- the program

    def start(self, argv, app_folder, env=None):
        """Starts the program with `app_folder` as its working folder."""
        self.program = subprocess.Popen(argv, cwd=app_folder, env=self.env(env), stdout=self._log("program"),
                                        stderr=subprocess.STDOUT)
        return self.program

    def wait_exit(self, timeout=None):
        """The program's exit status; HarnessError when it is still running after `timeout`."""
        try:
            return self.program.wait(timeout or self.timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("the program did not end within %ss" % (timeout or self.timeout))

    def running(self):
        return self.program is not None and self.program.poll() is None

    # ---- the desktop

    def xdotool(self, *args, timeout=10):
        done = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True, timeout=timeout)
        return done.stdout.decode().strip()

    # A window of the program ignores presses for the desktop's double-click interval (400 ms)
    # after it shows; a person's first click comes later than that, and so does ours.
    FRESH_WINDOW = 0.6

    def wait_for_window(self, name, timeout=None, fresh=True):
        """The id of a visible window whose title holds `name`, once there is one. With `fresh`,
        the next click waits out the press guard of a window just shown."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            if self.program is not None and self.program.poll() is not None:
                raise HarnessError("the program ended (%s) before its window showed:\n%s"
                                   % (self.program.returncode, self.log_text()))
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env(),
                                   capture_output=True, timeout=10).stdout.decode().split()
            if found:
                if fresh:
                    self._window_seen = time.monotonic()
                return found[0]
            time.sleep(0.1)
        raise HarnessError("no window named %r within the time" % name)

    def wait_until(self, predicate, timeout=10, what="the condition"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise HarnessError("%s did not hold within %ss" % (what, timeout))

    def pointer(self):
        values = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split())
        return int(values["X"]), int(values["Y"])

    def move(self, x, y):
        # A synchronous move waits for a motion, which never comes when the pointer is there already.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, button=1):
        wait = self._window_seen + self.FRESH_WINDOW - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.xdotool("click", button)

    def type(self, text):
        if all(ord(c) < 128 for c in text):
            self.xdotool("type", "--delay", 30, text)
        else:
            self.paste(text)

    def paste(self, text):
        """Puts `text` on the clipboard and pastes it with Ctrl+V. Typing a character that no key
        carries means remapping a keycode for it, which races with the program reading the new
        keymap; the clipboard carries any text whole."""
        clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"],
                                stdin=subprocess.PIPE, env=self.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        clip.stdin.write(text.encode())
        clip.stdin.close()
        self._clipboards.append(clip)  # it serves the text until another copy takes the clipboard
        self.wait_until(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env(),
                                               capture_output=True, timeout=10).stdout == text.encode(),
                        timeout=10, what="the clipboard to hold the text")
        self.key("ctrl+v")

    def key(self, *keys):
        self.xdotool("key", *keys)

    def region_reader(self, rect, row_step=1):
        """A function that returns the bytes that the rectangle (left, top, width, height) of the
        screen shows now (every `row_step`th row of it), and a function that releases the reader.
        It reads the X server's own framebuffer (a memory-mapped file), so a read costs next to
        nothing even on a busy machine and never waits for the program."""
        with open(os.path.join(self._logdir, "Xvfb_screen0"), "rb") as f:
            frame = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        # An XWD image: a big-endian header, the colour map, then the pixels row by row.
        fields = struct.unpack(">25I", frame[:100])
        header, bits_per_pixel, line, colours = fields[0], fields[11], fields[12], fields[19]
        base, step = header + 12 * colours, bits_per_pixel // 8
        x, y, w, h = rect
        spans = [(base + (y + i) * line + x * step, base + (y + i) * line + (x + w) * step) for i in range(0, h, row_step)]
        return (lambda: b"".join(frame[a:b] for a, b in spans)), frame.close

    def watch(self, rects, seconds, interval=0.01):
        """Samples the rectangles (left, top, width, height) of the screen every `interval` for
        `seconds`; a Watch for each rectangle (see `region_reader`)."""
        readers = [self.region_reader(rect) for rect in rects]
        try:
            watches = [Watch() for _ in rects]
            start = time.monotonic()
            while (now := time.monotonic() - start) < seconds:
                for (read, _), watch in zip(readers, watches):
                    watch.times.append(now)
                    watch.digests.append(hashlib.blake2b(read(), digest_size=8).digest())
                time.sleep(max(0.0, interval - (time.monotonic() - start - now)))
            for watch in watches:
                watch.settle()
            return watches
        finally:
            for _, release in readers:
                release()

    def window_geometry(self, window):
        """A window's (left, top, width, height) on the screen."""
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def box_buttons(self, window):
        """The screen rectangles of the push buttons along the bottom of a box window, left to right.
        Buttons are found on the screen: the outlined shapes of a button's size in the box's lowest
        strip, set off from the box's background colour."""
        from PIL import ImageGrab
        left, top, width, height = self.window_geometry(window)
        strip = min(height, 80)
        picture = ImageGrab.grab(bbox=(left, top + height - strip, left + width, top + height),
                                 xdisplay=self.display).convert("RGB")
        background = max(picture.getcolors(width * strip), key=lambda c: c[0])[1]
        pixels = picture.load()
        differs = [[sum(abs(a - b) for a, b in zip(pixels[x, y], background)) > 40 for x in range(width)]
                   for y in range(strip)]
        seen = [[False] * width for _ in range(strip)]
        found = []
        for y0 in range(strip):
            for x0 in range(width):
                if not differs[y0][x0] or seen[y0][x0]:
                    continue
                stack, xs, ys = [(x0, y0)], [], []
                seen[y0][x0] = True
                while stack:
                    x, y = stack.pop()
                    xs.append(x)
                    ys.append(y)
                    for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                        if 0 <= nx < width and 0 <= ny < strip and differs[ny][nx] and not seen[ny][nx]:
                            seen[ny][nx] = True
                            stack.append((nx, ny))
                w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
                if 40 <= w <= 200 and 18 <= h <= 50:
                    found.append((left + min(xs), top + height - strip + min(ys), w, h))
        # A button's caption lies inside its outline: keep the outermost shapes only.
        outer = [r for r in found if not any(o != r and o[0] <= r[0] and o[1] <= r[1] and
                                             o[0] + o[2] >= r[0] + r[2] and o[1] + o[3] >= r[1] + r[3] for o in found)]
        # The buttons stand in one row at the bottom; a text box lies above them.
        lowest = max((r[1] + r[3] for r in outer), default=0)
        return sorted(r for r in outer if r[1] + r[3] >= lowest - 4)

    def click_box_button(self, title, index=0, count=None, timeout=15):
        """Clicks, with the real pointer, button `index` (left to right) of the box titled `title`,
        and waits for the box to close. `count`: how many buttons the box must show."""
        window = self.wait_for_window(title, timeout=timeout, fresh=False)  # boxes have no press guard
        deadline = time.monotonic() + timeout
        buttons = []
        while time.monotonic() < deadline:
            buttons = self.box_buttons(window)
            if buttons and (count is None or len(buttons) == count):
                break
            time.sleep(0.1)
        if not buttons or (count is not None and len(buttons) != count):
            raise HarnessError("the box %r shows %d buttons" % (title, len(buttons)))
        x, y, w, h = buttons[index]
        self.move(x + w // 2, y + h // 2)
        self.click()
        # Another box of the same title may follow: this one must close.
        self.wait_until(lambda: window not in self.xdotool("search", "--onlyvisible", "--name", title).split(),
                        timeout=10, what="the box %r closing after the click" % title)

    def screenshot(self, path):
        """Saves what the whole screen shows now, without the pointer, as a PNG file (as
        `import -window root` would, from the server, at a fraction of the cost)."""
        from PIL import ImageGrab
        ImageGrab.grab(xdisplay=self.display).convert("RGB").save(path, compress_level=1)
        return path


_FIND_CONTROL = r"""
import sys, pyatspi
want = sys.argv[1].replace(' ', '')
containing = sys.argv[2:] == ['containing']
def walk(acc, depth=0):
    yield acc
    if depth < 14:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                yield from walk(child, depth + 1)
found = []
desk = pyatspi.Registry.getDesktop(0)
for i in range(desk.childCount):
    app = desk.getChildAtIndex(i)
    if app is None or app.name != 'mavelo':
        continue
    for acc in walk(app):
        try:
            have = (acc.name or '').replace(' ', '')
            if (want not in have if containing else have != want) or not acc.getState().contains(pyatspi.STATE_SHOWING):
                continue
            e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            continue
        if e.width > 0:
            found.append((e.width * e.height, e.x, e.y, e.width, e.height, acc.name))
if not found:
    sys.exit(1)
print(*max(found)[1:5])
print(max(found)[5])
"""


class Bus:
    """A session bus and an accessibility bus of the run's own, on the run's display."""

    def __init__(self, session):
        out = subprocess.run(["dbus-launch", "--sh-syntax"], env=session.env(), capture_output=True, check=True,
                             timeout=30).stdout.decode()
        self.env = {}
        for line in out.splitlines():
            if "=" in line and line.startswith("DBUS_"):
                name, value = line.split("=", 1)
                self.env[name] = value.rstrip(";").strip("'")
        self.pid = int(self.env.get("DBUS_SESSION_BUS_PID", "0"))
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env=session.env(self.env), stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        self.session = session

    def find(self, name, timeout=15):
        """The screen rectangle of the showing control with that accessible name (the largest, when a
        heading and the control under it share it)."""
        return self._look(name, timeout, [])[1]

    def containing(self, part, timeout=15):
        """The whole accessible name and the screen rectangle of the showing control whose name holds
        `part` (spaces ignored)."""
        return self._look(part, timeout, ["containing"])

    def _look(self, name, timeout, mode):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            done = subprocess.run(["/usr/bin/python3", "-c", _FIND_CONTROL, name] + mode,
                                  env=self.session.env(self.env), capture_output=True, timeout=30)
            if done.returncode == 0:
                place, found = done.stdout.decode().split("\n", 1)
                return found.rstrip("\n"), tuple(int(v) for v in place.split())
            time.sleep(0.3)
        raise HarnessError("no showing control named %r over AT-SPI" % name)

    def close(self):
        self.launcher.terminate()
        try:
            self.launcher.wait(5)
        except subprocess.TimeoutExpired:
            self.launcher.kill()
        if self.pid:
            try:
                os.kill(self.pid, 15)
            except OSError:
                pass


class Sink:
    """A private PulseAudio server with a null sink; its monitor is recorded for the whole run,
    so the recording's length is its clock."""

    def __init__(self, folder):
        self.folder = folder
        runtime = os.path.join(folder, "pulse")
        os.makedirs(runtime)
        socket = os.path.join(runtime, "native")
        self.env = {"PULSE_RUNTIME_PATH": runtime, "PULSE_STATE_PATH": runtime, "PULSE_SERVER": "unix:" + socket,
                    "HOME": folder}
        env = dict(os.environ, **self.env)
        self.server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--disable-shm=yes",
             "--load=module-null-sink sink_name=kiwaro rate=%d" % RATE,
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
             "--load=module-always-sink"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while not os.path.exists(socket):
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise HarnessError("pulseaudio did not come up")
            time.sleep(0.05)
        self.parec = subprocess.Popen(["parec", "--device=kiwaro.monitor", "--raw", "--format=s16le",
                                       "--rate=%d" % RATE, "--channels=2", "--latency-msec=10"],
                                      env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lock = threading.Lock()
        self.data = bytearray()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        deadline = time.monotonic() + 10
        while self.frames() < RATE // 10:
            if time.monotonic() > deadline:
                raise HarnessError("the sink's monitor records nothing")
            time.sleep(0.05)

    def _read(self):
        while True:
            block = self.parec.stdout.read1(16384)
            if not block:
                return
            with self.lock:
                self.data += block

    def frames(self):
        with self.lock:
            return len(self.data) // 4

    def peak(self, start, end=None):
        """The loudest sample from frame `start` to `end` (now when None)."""
        with self.lock:
            chunk = bytes(self.data[4 * start:4 * end if end is not None else len(self.data) // 4 * 4])
        samples = array.array("h", chunk)
        return max(max(samples), -min(samples)) if samples else 0

    def longest_quiet(self, start, seconds):
        """The longest run of silence, in seconds, in the `seconds` from frame `start` (waits for them)."""
        block = RATE // 10
        while self.frames() < start + int(seconds * RATE):
            time.sleep(0.05)
        longest = run = 0
        for i in range(int(seconds * 10)):
            run = run + 1 if self.peak(start + i * block, start + (i + 1) * block) < QUIET else 0
            longest = max(longest, run)
        return longest / 10

    def likeness(self, wave, start, end):
        """How closely a recording, a 16-bit mono RIFF WAVE file, sounds from frame `start` to `end`
        (waits for them): the best normalised correlation of its loudest quarter second, both at
        4000 samples a second. Near 1 when it was played there, alone; near 0 when it was not."""
        while self.frames() < end:
            time.sleep(0.05)
        with open(wave, "rb") as f:
            riff = f.read()
        rate = struct.unpack_from("<I", riff, 24)[0]
        at = riff.index(b"data") + 8
        voice = array.array("h", riff[at:at + struct.unpack_from("<I", riff, at - 4)[0] // 2 * 2])
        with self.lock:
            chunk = array.array("h", bytes(self.data[4 * start:4 * end]))
        heard = [(chunk[i] + chunk[i + 1]) / 2 for i in range(0, len(chunk) - 1, 2)]
        low = 4000

        def down(samples, from_rate):
            """Linear interpolation to 4 kHz after averaging the samples that fall in one step."""
            step = from_rate / low
            out = []
            for k in range(int(len(samples) / step) - 1):
                a = int(k * step)
                b = max(a + 1, int((k + 1) * step))
                out.append(sum(samples[a:b]) / (b - a))
            return out

        voice, heard = down(voice, rate), down(heard, RATE)
        width = low // 4
        loudest = max(range(0, max(1, len(voice) - width), 40),
                      key=lambda i: sum(v * v for v in voice[i:i + width]))
        template = voice[loudest:loudest + width]
        mean = sum(template) / len(template)
        template = [v - mean for v in template]
        norm = math.sqrt(sum(v * v for v in template)) or 1.0
        best = 0.0
        for lag in range(0, len(heard) - width):
            window = heard[lag:lag + width]
            m = sum(window) / width
            energy = sum(v * v for v in window) - width * m * m
            if energy <= 0:
                continue
            dot = sum(map(operator.mul, template, window))  # the template's mean is 0
            best = max(best, dot / (norm * math.sqrt(energy)))
        return best

    def wait_heard(self, start, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.peak(start) > LOUD:
                return
            time.sleep(0.1)
        raise HarnessError("%s was not heard within %ss (peak %d)" % (what, timeout, self.peak(start)))

    def close(self):
        for proc in (self.parec, self.server):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(5)
