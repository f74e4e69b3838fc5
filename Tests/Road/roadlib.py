"""Small helpers of the road test: a private X server with a window manager,
X input through xdotool, screenshots read from xwd, PNG reading and writing,
and the record of named checks. Standard library only."""

import os
import shutil
import signal
import struct
import subprocess
import time
import zlib


class StepFailed(Exception):
    """A step the scenario cannot go on without."""


# ---- Pictures -------------------------------------------------------------------


class Image:
    """RGB pixels, rows top to bottom, 3 bytes a pixel."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb if isinstance(rgb, (bytes, bytearray)) else bytes(rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = []
        for row in range(y, y + h):
            start = (row * self.width + x) * 3
            rows.append(self.rgb[start:start + w * 3])
        return Image(w, h, b"".join(rows))

    def scaled(self, w, h):
        """Nearest-neighbour resampling (enough for comparing shapes)."""
        out = bytearray(w * h * 3)
        for y in range(h):
            sy = min(self.height - 1, (y * self.height) // h)
            for x in range(w):
                sx = min(self.width - 1, (x * self.width) // w)
                i = (sy * self.width + sx) * 3
                o = (y * w + x) * 3
                out[o:o + 3] = self.rgb[i:i + 3]
        return Image(w, h, bytes(out))

    def colours(self, step=1):
        """How often each colour occurs (every `step`th pixel each way)."""
        counts = {}
        for y in range(0, self.height, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                i = row + x * 3
                key = self.rgb[i:i + 3]
                counts[key] = counts.get(key, 0) + 1
        return counts


def difference(a, b, tolerance=24):
    """The share of pixels whose channels differ by more than `tolerance`
    (the pictures have the same size)."""
    if (a.width, a.height) != (b.width, b.height):
        return 1.0
    differing = 0
    ra, rb = a.rgb, b.rgb
    for i in range(0, len(ra), 3):
        if (abs(ra[i] - rb[i]) > tolerance or abs(ra[i + 1] - rb[i + 1]) > tolerance
                or abs(ra[i + 2] - rb[i + 2]) > tolerance):
            differing += 1
    return differing / max(1, a.width * a.height)


def read_xwd(data):
    """A ZPixmap XWD dump of a TrueColor visual at 24 or 32 bits a pixel."""
    header_size, version, pixmap_format, depth, width, height = struct.unpack(">6I", data[:24])
    if version != 7 or pixmap_format != 2:
        raise ValueError("not a ZPixmap XWD dump")
    (xoffset, byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, bits_per_pixel, bytes_per_line,
     visual_class, red_mask, green_mask, blue_mask, bits_per_rgb, colormap_entries,
     ncolors) = struct.unpack(">14I", data[24:80])
    offset = header_size + ncolors * 12
    pixels = data[offset:offset + bytes_per_line * height]
    if bits_per_pixel not in (24, 32):
        raise ValueError("XWD with %d bits a pixel" % bits_per_pixel)
    step = bits_per_pixel // 8
    endian = "<" if byte_order == 0 else ">"

    def shift_of(mask):
        shift = 0
        while mask and not (mask >> shift) & 1:
            shift += 1
        return shift

    rs, gs, bs = shift_of(red_mask), shift_of(green_mask), shift_of(blue_mask)
    out = bytearray(width * height * 3)
    if step == 4 and endian == "<" and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF):
        # The usual case: B G R X in memory.
        for y in range(height):
            row = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
            o = y * width * 3
            out[o:o + width * 3:3] = row[2::4]
            out[o + 1:o + width * 3:3] = row[1::4]
            out[o + 2:o + width * 3:3] = row[0::4]
        return Image(width, height, bytes(out))
    for y in range(height):
        for x in range(width):
            i = y * bytes_per_line + x * step
            chunk = pixels[i:i + step]
            value = int.from_bytes(chunk, "little" if endian == "<" else "big")
            o = (y * width + x) * 3
            out[o] = (value & red_mask) >> rs
            out[o + 1] = (value & green_mask) >> gs
            out[o + 2] = (value & blue_mask) >> bs
    return Image(width, height, bytes(out))


def write_png(path, image, alpha=None):
    """RGB (or RGBA with `alpha`, one byte a pixel) PNG, unfiltered rows."""
    channels = 4 if alpha is not None else 3
    raw = bytearray()
    for y in range(image.height):
        raw.append(0)
        row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        if alpha is None:
            raw += row
        else:
            for x in range(image.width):
                raw += row[x * 3:x * 3 + 3]
                raw.append(alpha[y * image.width + x])

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    colour_type = 6 if channels == 4 else 2
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, colour_type, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def read_png(path):
    """A non-interlaced 8-bit grey, RGB, grey+alpha or RGBA PNG (or 16-bit,
    kept to its high bytes). Returns the picture over white and its alpha."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    pos = 8
    idat = bytearray()
    width = height = depth = colour_type = interlace = None
    palette = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace:
        raise ValueError("interlaced PNG")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bpp = channels * depth // 8
    if depth not in (8, 16):
        raise ValueError("PNG of %d bits a channel" % depth)
    stride = width * bpp
    raw = zlib.decompress(bytes(idat))
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgb = bytearray(width * height * 3)
    alpha = bytearray(width * height)
    step = depth // 8
    for y, line in enumerate(rows):
        for x in range(width):
            base = x * bpp
            sample = [line[base + c * step] for c in range(channels)]
            if colour_type == 3:
                i = sample[0] * 3
                r, g, b, a = palette[i], palette[i + 1], palette[i + 2], 255
            elif channels == 1:
                r = g = b = sample[0]
                a = 255
            elif channels == 2:
                r = g = b = sample[0]
                a = sample[1]
            elif channels == 3:
                r, g, b = sample
                a = 255
            else:
                r, g, b, a = sample
            o = (y * width + x) * 3
            # Over white, as a viewer shows it.
            rgb[o] = (r * a + 255 * (255 - a)) // 255
            rgb[o + 1] = (g * a + 255 * (255 - a)) // 255
            rgb[o + 2] = (b * a + 255 * (255 - a)) // 255
            alpha[y * width + x] = a
    return Image(width, height, bytes(rgb)), bytes(alpha)


# ---- Checks ---------------------------------------------------------------------


class Checks:
    """Named checks of one part: each passes or fails with a reason; a failing
    one keeps a screenshot. The list is printed at the end and written to a
    file in the build folder."""

    def __init__(self, part, artifacts, screenshot):
        self.part = part
        self.artifacts = artifacts
        self.screenshot = screenshot
        self.results = []

    def record(self, name, passed, detail=""):
        self.results.append((name, bool(passed), detail))
        word = "PASS" if passed else "FAIL"
        print("road: check %s: %s%s" % (name, word, (" - " + detail) if detail else ""), flush=True)
        if not passed:
            self.keep_screenshot("check-" + name)
        return passed

    def keep_screenshot(self, label):
        path = os.path.join(self.artifacts, "%s-%s.png" % (self.part, label.replace(" ", "-")))
        try:
            write_png(path, self.screenshot())
            print("road: screenshot kept: %s" % path, flush=True)
        except Exception as error:  # the X server may be gone
            print("road: no screenshot for %s: %s" % (label, error), flush=True)

    def summary(self, known=()):
        """Writes the list; returns how many failed that are not in `known`
        (names of checks whose failure is expected for now)."""
        passed = sum(1 for _, ok, _ in self.results if ok)
        failed = len(self.results) - passed
        unexpected = [name for name, ok, _ in self.results if not ok and name not in known]
        path = os.path.join(self.artifacts, "%s-checks.txt" % self.part)
        with open(path, "w") as f:
            for name, ok, detail in self.results:
                word = "PASS" if ok else ("KNOWN" if name in known else "FAIL")
                f.write("%s %s %s\n" % (word, name, detail))
        print("road: %s: %d checks passed, %d failed%s (list in %s)"
              % (self.part, passed, failed,
                 ", %d of them known" % (failed - len(unexpected)) if failed > len(unexpected) else "", path))
        return len(unexpected)


# ---- The X session --------------------------------------------------------------


def wait_for(condition, timeout, what, interval=0.1):
    """Polls `condition` until it returns something true; None after `timeout`
    seconds. Never sleeps longer than it must."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


class XSession:
    """A private X server with a window manager, and the programs started in
    it. Everything runs with a throw-away home and runtime folder."""

    def __init__(self, workdir, size=(1600, 1000)):
        self.workdir = workdir
        self.size = size
        self.processes = []
        self.display = None
        self.env = None

    def start(self):
        home = os.path.join(self.workdir, "home")
        runtime = os.path.join(self.workdir, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(runtime, 0o700)
        # GLYPHEX_ROAD_DISPLAY names the display number to use on a machine
        # whose users share out their numbers; otherwise the server picks one.
        fixed = os.environ.get("GLYPHEX_ROAD_DISPLAY", "").lstrip(":")
        read_end, write_end = os.pipe()
        choice = [":" + fixed] if fixed.isdigit() else ["-displayfd", str(write_end)]
        server = subprocess.Popen(
            ["Xvfb"] + choice + ["-screen", "0", "%dx%dx24" % self.size,
             "-nolisten", "tcp", "-noreset", "+extension", "GLX"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(server)
        number = b""
        if fixed.isdigit():
            number = fixed.encode() + b"\n"
            socket = "/tmp/.X11-unix/X" + fixed
            wait_for(lambda: os.path.exists(socket), 30, "X server", interval=0.1)
        end = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise StepFailed("the X server did not start")
        self.display = ":" + number.decode().strip()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "XDG_", "WAYLAND", "DBUS_SESSION"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "0",
            "NO_AT_BRIDGE": "1",
            "LC_ALL": "C.UTF-8",
        })
        self.env = env
        manager = self.spawn(["openbox", "--sm-disable"], log="openbox")
        # The manager is up when it has set its check window on the root.
        if not wait_for(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout, 20, "window manager"):
            raise StepFailed("the window manager (openbox) did not start")
        return manager

    def spawn(self, command, log=None, env=None):
        out = subprocess.DEVNULL
        if log:
            out = open(os.path.join(self.workdir, log + ".log"), "ab")
        process = subprocess.Popen(command, env=env or self.env, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        return process

    def run(self, command, check=True, timeout=30, input=None):
        try:
            result = subprocess.run(command, env=self.env, capture_output=True, timeout=timeout, input=input)
        except subprocess.TimeoutExpired:
            if check:
                raise StepFailed("%s did not end within %d s" % (" ".join(command), timeout))
            return subprocess.CompletedProcess(command, -1, b"", b"timed out")
        if check and result.returncode != 0:
            raise StepFailed("%s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace").strip()))
        return result

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    process.kill()
                process.wait(timeout=5)

    # -- The screen

    def screenshot(self, window=None):
        command = ["xwd", "-silent"] + (["-id", str(window)] if window else ["-root"])
        return read_xwd(self.run(command, timeout=30).stdout)

    # -- Windows

    def find_windows(self, name=None, pid=None, only_visible=True):
        command = ["xdotool", "search"]
        if only_visible:
            command.append("--onlyvisible")
        if pid:
            command += ["--pid", str(pid)]
        if name is not None:
            command += ["--name", name]
        result = self.run(command, check=False, timeout=10)
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, name, timeout=30, pid=None):
        found = wait_for(lambda: self.find_windows(name, pid), timeout, name, interval=0.2)
        if not found:
            raise StepFailed("no window named '%s' appeared within %d s" % (name, timeout))
        return found[-1]

    def wait_window_gone(self, window, timeout=15):
        return wait_for(lambda: window not in self.find_windows(name="."), timeout, "window gone", interval=0.2)

    def geometry(self, window):
        """Client area: x, y, width, height on the screen."""
        out = self.run(["xwininfo", "-id", str(window)]).stdout.decode()
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, value = line.partition(":")
                values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def window_name(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).stdout.decode(errors="replace").strip()

    def activate(self, window):
        self.run(["xdotool", "windowactivate", str(window)], check=False, timeout=10)
        # The manager gives focus; the toolkit sees it a moment later.
        wait_for(lambda: self.active_window() == window, 5, "focus")

    def active_window(self):
        result = self.run(["xdotool", "getactivewindow"], check=False, timeout=10)
        try:
            return int(result.stdout.split()[0])
        except (IndexError, ValueError):
            return None

    def move_resize(self, window, x, y, w, h):
        self.run(["xdotool", "windowsize", "--sync", str(window), str(w), str(h)], check=False)
        self.run(["xdotool", "windowmove", "--sync", str(window), str(x), str(y)], check=False)

    # -- Input

    def key(self, *keys, window=None):
        command = ["xdotool", "key", "--delay", "60"]
        if window:
            command += ["--window", str(window)]
        self.run(command + list(keys))
        time.sleep(0.15)

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "40", text])
        time.sleep(0.15)

    def pointer(self):
        out = self.run(["xdotool", "getmouselocation", "--shell"], check=False).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("X", -1)), int(values.get("Y", -1))

    def move_pointer(self, x, y):
        # Not "mousemove --sync": it waits for a motion that never comes when
        # the pointer is already there.
        self.run(["xdotool", "mousemove", str(int(x)), str(int(y))])
        wait_for(lambda: self.pointer() == (int(x), int(y)), 3, "pointer", interval=0.02)

    def click(self, x, y, button=1, double=False):
        self.move_pointer(x, y)
        time.sleep(0.05)
        command = ["xdotool", "click"] + (["--repeat", "2", "--delay", "80"] if double else []) + [str(button)]
        self.run(command)
        time.sleep(0.2)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.move_pointer(x0, y0)
        self.run(["xdotool", "mousedown", "1"])
        for i in range(1, steps + 1):
            self.move_pointer(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            time.sleep(0.03)
        self.run(["xdotool", "mouseup", "1"])
        time.sleep(0.2)


def settle(session, window, timeout=10, quiet=0.5, area=None):
    """Waits until the window's picture (or its `area`: x, y, w, h) stops
    changing for `quiet` seconds (renders on worker threads land a moment
    after the event; a text caret blinks elsewhere)."""
    end = time.monotonic() + timeout
    last = session.screenshot(window)
    still_since = time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.15)
        now = session.screenshot(window)
        if (now.crop(*area).rgb != last.crop(*area).rgb) if area else (now.rgb != last.rgb):
            last = now
            still_since = time.monotonic()
        elif time.monotonic() - still_since >= quiet:
            return now
    return last


def tools_missing(names):
    return [name for name in names if shutil.which(name) is None]
