#!/usr/bin/env python3
"""End-to-end runs of a real program under Xvfb.

A Session starts its own X server on a free display (and openbox, so windows are managed as on a
desktop), starts the program with a given application folder as its working folder, lets the test
drive the real pointer and keyboard with xdotool, takes screenshots with ImageMagick's `import`,
and waits for the program's exit status. Every wait is bounded; closing the session stops what it
started. Use it as a context manager:

    with Session() as s:
        s.start([program, arg], app_folder)
        s.wait_for_window("Kiwaro")
        s.move(100, 200); s.click()
        s.screenshot("/tmp/shot.png")
        status = s.wait_exit(10)
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time


class HarnessError(RuntimeError):
    pass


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
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp"],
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

    def wait_for_window(self, name, timeout=None):
        """The id of a visible window whose title holds `name`, once there is one."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            if self.program is not None and self.program.poll() is not None:
                raise HarnessError("the program ended (%s) before its window showed:\n%s"
                                   % (self.program.returncode, self.log_text()))
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env(),
                                   capture_output=True, timeout=10).stdout.decode().split()
            if found:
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

    def move(self, x, y):
        self.xdotool("mousemove", "--sync", x, y)

    def click(self, button=1):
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

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path
