"""Road part "animation": a person animates a word by following the recorder
strip's own note, exports it as MP4 and as an animated GIF and reads both back
(frame count with ffprobe, first and last frames against the canvas at those
key frames, a blended colour half way); exports a TIFF at 144 dpi and reads
its tag with tiffinfo; saves twice with a change between and checks that the
package's preview changed.

Run through first-logo (part "animation"); `h` is first-logo's own module,
whose helpers (the window's fixed parts, focus, sections, export panels) this
part shares. Standard library only; X input through xdotool."""

import hashlib
import os
import subprocess
import time

import roadlib
from roadlib import StepFailed, wait_for

# The recorder strip's look (the window controller's layout constants).
STRIP_GREY = (201, 201, 201)
NOTE_GREY = (240, 240, 240)
# The four buttons sit this far left of the strip panel's right edge.
STRIP_BUTTONS_FROM_RIGHT = {"add": 139, "loop": 101, "clear": 63, "export": 25}
# The recording button: this far left of the window's right edge, centred in
# the toolbar.
RECORDING_BUTTON_FROM_RIGHT = 66
# Key frames last 1 s each; the video accessory starts at 25 frames a second.
KEYFRAME_SECONDS = 1.0
FRAMES_PER_SECOND = 25
# The word starts grey (the new layer's fill) and ends this blue.
END_COLOUR = (0, 0, 255)
# A video frame's pixels count as the word when this far from white.
INK_DISTANCE = 60


# ---- Pictures -----------------------------------------------------------------------


def near(a, b, tolerance):
    return max(abs(a[i] - b[i]) for i in range(3)) <= tolerance


def runs_of(picture, y, colour, tolerance=3, minimum=1):
    """The runs (x0, x1) of `colour` along row y."""
    runs, start = [], None
    for x in range(picture.width):
        if near(picture.pixel(x, y), colour, tolerance):
            if start is None:
                start = x
        elif start is not None:
            if x - start >= minimum:
                runs.append((start, x - 1))
            start = None
    if start is not None and picture.width - start >= minimum:
        runs.append((start, picture.width - 1))
    return runs


def strip_panel(shot, top, bottom):
    """The recorder strip's panel (x0, y0, x1, y1) in the window's picture:
    the widest run of its grey in the lower canvas, out to its full height."""
    best = None
    for y in range(bottom - 1, top, -2):
        for x0, x1 in runs_of(shot, y, STRIP_GREY, minimum=120):
            if not best or x1 - x0 > best[2] - best[0]:
                best = (x0, y, x1, y)
        if best and y < best[1] - 60:
            break
    if not best:
        return None
    x0, y, x1, _ = best
    middle = (x0 + x1) // 2
    # Up and down along the panel's right part (its buttons sit there, on
    # the grey; the key frames are left of them).
    column = x1 - 8
    y0 = y
    while y0 > top and near(shot.pixel(column, y0 - 1), STRIP_GREY, 3):
        y0 -= 1
    y1 = y
    while y1 + 1 < bottom and near(shot.pixel(column, y1 + 1), STRIP_GREY, 3):
        y1 += 1
    return x0, y0, x1, y1, middle


def key_frame_tiles(shot, panel):
    """The centres of the key-frame buttons along the strip's middle row: the
    white squares and the highlighted (coloured) one, left to right."""
    x0, y0, x1, y1, _ = panel
    # Above the buttons' numbers, which would break the runs.
    middle = (y0 + y1) // 2
    y = middle - 15
    tiles = []
    x = x0
    right = x1 - 150  # the four buttons' room
    while x < right:
        def is_white(p):
            return min(p) >= 250

        def is_accent(p):
            return p[2] > 150 and p[2] - p[0] > 60

        white = is_white(shot.pixel(x, y))
        accent = is_accent(shot.pixel(x, y))
        if white or accent:
            same = is_white if white else is_accent
            start = x
            while x < right and same(shot.pixel(x, y)):
                x += 1
            if 30 <= x - start <= 46:
                tiles.append(((start + x - 1) // 2, middle, accent))
        x += 1
    return tiles


def page_box(canvas):
    """The document's page on the canvas (x0, y0, x1, y1; inclusive): white,
    found along its top rows and down its left column, which no floating
    panel covers."""
    for y in range(canvas.height):
        runs = runs_of(canvas, y, (255, 255, 255), tolerance=2, minimum=150)
        if runs:
            x0, x1 = max(runs, key=lambda r: r[1] - r[0])
            y1 = y
            while y1 + 1 < canvas.height and min(canvas.pixel(x0 + 1, y1 + 1)) >= 250:
                y1 += 1
            return x0, y, x1, y1
    return None


def ink_colour(picture, box=None, step=2):
    """The mean colour of the word (pixels far from white) and how many."""
    x0, y0, x1, y1 = box or (0, 0, picture.width - 1, picture.height - 1)
    total, count = [0, 0, 0], 0
    for y in range(y0, y1 + 1, step):
        for x in range(x0, x1 + 1, step):
            p = picture.pixel(x, y)
            if max(255 - c for c in p) > INK_DISTANCE:
                for i in range(3):
                    total[i] += p[i]
                count += 1
    return (tuple(v // count for v in total) if count else None), count


def ink_box(picture, box=None, step=2):
    x0, y0, x1, y1 = box or (0, 0, picture.width - 1, picture.height - 1)
    xs, ys = [], []
    for y in range(y0, y1 + 1, step):
        for x in range(x0, x1 + 1, step):
            if max(255 - c for c in picture.pixel(x, y)) > INK_DISTANCE:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def first_ink_on_row(canvas, word):
    """A point on the ink of the word's first letter (its stem), half way
    down the word, where a press takes the layer."""
    y = (word[1] + word[3]) // 2
    for x in range(word[0], word[2]):
        if max(255 - c for c in canvas.pixel(x, y)) > INK_DISTANCE:
            return x + 4, y
    return None


def frame_matches_canvas(frame, canvas, page):
    """The share of the frame's sample points whose colour the canvas shows
    at the same place of the page (the frame is the whole page)."""
    x0, y0, x1, y1 = page
    sx = (x1 - x0 + 1) / frame.width
    sy = (y1 - y0 + 1) / frame.height
    same = total = 0
    for y in range(0, frame.height, 4):
        for x in range(0, frame.width, 4):
            cx, cy = round(x0 + x * sx), round(y0 + y * sy)
            if not (0 <= cx < canvas.width and 0 <= cy < canvas.height):
                continue
            total += 1
            if near(frame.pixel(x, y), canvas.pixel(cx, cy), 40):
                same += 1
    return same / total if total else 0.0


# ---- Reading movies back ----------------------------------------------------------------


def frame_count(s, path):
    result = s.x.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames", "-of", "default=nokey=1:noprint_wrappers=1", path],
                     check=False, timeout=120)
    try:
        return int(result.stdout.decode().strip().splitlines()[0])
    except (IndexError, ValueError):
        return None


def frame_picture(s, path, index):
    """Frame `index` of a movie or GIF as a picture, over white."""
    out = os.path.join(s.work, "frame-%s-%d.png" % (os.path.basename(path).replace(".", "-"), index))
    result = s.x.run(["ffmpeg", "-v", "error", "-y", "-i", path, "-vf", "select=eq(n\\,%d)" % index,
                      "-frames:v", "1", "-pix_fmt", "rgb24", out], check=False, timeout=120)
    if result.returncode != 0 or not os.path.exists(out):
        return None
    picture, _ = roadlib.read_png(out)
    return picture


def tiff_tags(s, path):
    """Width, height and resolution as tiffinfo reads them."""
    out = s.x.run(["tiffinfo", path], check=False, timeout=30).stdout.decode(errors="replace")
    width = height = resolution = None
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Image Width:"):
            parts = line.replace(":", " ").split()
            width, height = int(parts[2]), int(parts[5])
        elif line.startswith("Resolution:"):
            resolution = line[len("Resolution:"):].strip()
    return width, height, resolution


def digest(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


# ---- The window -------------------------------------------------------------------------


class Strip:
    """The recorder strip as the window's picture shows it."""

    def __init__(self, s, h):
        self.s = s
        self.h = h

    def find(self, timeout=10):
        s = self.s
        _, _, w, h = s.x.geometry(s.window)
        top = s.menu_bar_height + self.h.TOOLBAR_HEIGHT

        def look():
            return strip_panel(s.window_shot(), top, h)
        panel = wait_for(look, timeout, "the recorder strip", interval=0.3)
        return panel

    def button(self, name):
        panel = self.find()
        if not panel:
            self.s.fail_step("the recorder strip is not on the canvas")
        x0, y0, x1, y1, _ = panel
        return x1 - STRIP_BUTTONS_FROM_RIGHT[name], (y0 + y1) // 2

    def press(self, name):
        self.s.click_in_window(*self.button(name))
        time.sleep(0.4)

    def tiles(self, count=None, timeout=8):
        def look():
            panel = self.find(timeout=2)
            if not panel:
                return None
            found = key_frame_tiles(self.s.window_shot(), panel)
            return found if count is None or len(found) == count else None
        return wait_for(look, timeout, "key frames", interval=0.3) or []

    def toggle(self):
        """The toolbar's recording button opens and closes the strip."""
        _, _, w, _ = self.s.x.geometry(self.s.window)
        self.s.click_in_window(w - RECORDING_BUTTON_FROM_RIGHT, self.s.menu_bar_height + self.h.TOOLBAR_HEIGHT // 2)
        time.sleep(0.6)


def note_shown(s, panel):
    """Whether the note's light panel floats above the strip."""
    shot = s.window_shot()
    x0, y0, x1, _, _ = panel
    return any(runs_of(shot, y, NOTE_GREY, minimum=150) for y in range(max(0, y0 - 260), y0 - 20, 6))


def clean_canvas_shot(s, h, strip):
    """The canvas with the strip closed and nothing selected."""
    strip.toggle()
    s.click_in_window(h.LEFT_PANEL_WIDTH + 8, s.menu_bar_height + h.TOOLBAR_HEIGHT + 8)
    time.sleep(0.4)
    return s.canvas()


def open_panel(s, h, action, title):
    """Does `action` and returns the program's window named `title`."""
    before = set(s.x.find_windows(title, pid=s.app.pid))
    action()
    found = wait_for(lambda: set(s.x.find_windows(title, pid=s.app.pid)) - before, 15, title, interval=0.2)
    if not found:
        s.fail_step("no window '%s' opened" % title)
    return sorted(found)[-1]


def export_movie(s, h, strip, path, format_letters, checks, check_progress=False):
    """The strip's export button, the format typed into the accessory's
    Format pop-up (found by its place in the panel), the file name, Return."""
    panel = open_panel(s, h, lambda: strip.press("export"), "^Export Animation")
    s.x.activate(panel)
    time.sleep(0.8)
    px, py, pw, ph = s.x.geometry(panel)
    # The accessory's first row: its Format pop-up right of its label.
    s.x.click(px + FORMAT_POPUP[0], py + ph - FORMAT_POPUP[1])
    time.sleep(0.6)
    s.x.type(format_letters)
    s.x.key("Return")
    time.sleep(0.4)
    s.x.key("alt+n")  # the panel's "File name"
    s.x.key("ctrl+a")
    s.x.type(path)
    s.x.key("Return")
    if check_progress:
        def progress_sheet():
            for window in s.x.find_windows("Exporting", pid=s.app.pid):
                try:
                    if s.x.window_name(window).startswith("Exporting"):
                        return window, s.x.geometry(window)[2]
                except StepFailed:
                    pass  # gone meanwhile
            return None
        sheet = wait_for(progress_sheet, 20, "the progress sheet", interval=0.05)
        # Room for the title and the application's name that the window
        # manager adds, beside the title bar's icon and buttons.
        checks.record("progress_title_fits", bool(sheet) and sheet[1] >= 300,
                      "the sheet is %d px wide" % sheet[1] if sheet else "no progress sheet showed")
    if not wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 120, "the export", interval=0.3):
        s.fail_step("%s was not written" % path)
    wait_for(lambda: not s.x.find_windows("^Exporting", pid=s.app.pid), 30, "the sheet to close", interval=0.2)
    time.sleep(0.5)


# The Format pop-up of the movie panel, from the panel's left and bottom.
FORMAT_POPUP = (445, 194)


def walk(s, h):
    checks = s.checks
    s.step("start the session")
    s.x.start()

    h.launch_to_the_document(s)
    time.sleep(0.5)
    strip = Strip(s, h)
    start_canvas = h.clean_canvas(s)

    s.step("open the recorder strip")
    strip.toggle()
    panel = strip.find()
    if not panel:
        s.fail_step("the recording button showed no strip")
    checks.record("strip_opens_with_its_note", note_shown(s, panel), "" if note_shown(s, panel) else "no note")

    # The note: "1. Press + to start ... 2. Press + again to add the next key
    # frame, then move, resize or restyle the layers ... 3. Repeat step 2".
    s.step("note step 1: press +")
    strip.press("add")
    tiles = strip.tiles(1)
    checks.record("first_plus_makes_key_frame_1", len(tiles) == 1, "%d key frames" % len(tiles))

    s.step("note step 2: press + again, then move the word")
    strip.press("add")
    tiles = strip.tiles(2)
    checks.record("second_plus_highlights_key_frame_2", len(tiles) == 2 and tiles[-1][2],
                  "key frames %s" % [("highlighted" if t[2] else "plain") for t in tiles])
    canvas_rect = s.canvas_rect()
    canvas = s.canvas()
    word = ink_box(canvas, page_box(canvas))
    if not word:
        s.fail_step("no word on the canvas")
    grab = first_ink_on_row(canvas, word)
    if not grab:
        s.fail_step("no ink to take the word by")
    gx, gy = s.to_screen(canvas_rect[0] + grab[0], canvas_rect[1] + grab[1])
    # Up and to the left, the word staying on the page.
    s.x.drag(gx, gy, gx - 90, gy - 60)
    time.sleep(0.6)
    moved = s.canvas()
    moved_word = ink_box(moved, page_box(moved))
    checks.record("word_moves", moved_word is not None and moved_word[0] < word[0] - 60
                  and moved_word[1] < word[1] - 40,
                  "word box %s, before %s" % (moved_word, word))

    s.step("note step 3: press + again, then recolour the word")
    strip.press("add")
    tiles = strip.tiles(3)
    checks.record("third_plus_highlights_key_frame_3", len(tiles) == 3 and tiles[-1][2],
                  "key frames %s" % [("highlighted" if t[2] else "plain") for t in tiles])
    top = h.open_section(s, 2)
    left, _ = h.inspector_origin(s)
    shot = s.window_shot()
    start_colour, _ = ink_colour(moved, page_box(moved))
    # The colour well: a bar of the word's colour, wider than the buttons
    # beside it, and as wide a few rows further down.
    well = None
    colour = start_colour or (170, 170, 170)
    for y in range(top, min(shot.height - 8, top + 200)):
        for x0, x1 in runs_of(shot, y, colour, tolerance=15, minimum=85):
            lower = runs_of(shot, y + 8, colour, tolerance=15, minimum=85)
            if x0 >= left and any(abs(a - x0) <= 2 and abs(b - x1) <= 2 for a, b in lower):
                well = ((x0 + x1) // 2, y + 8)
                break
        if well:
            break
    if not well:
        s.fail_step("the Fill section shows no colour well")
    colours = open_panel(s, h, lambda: s.click_in_window(*well), "^Select Colo")
    s.x.activate(colours)
    s.x.key("alt+h")  # the colour panel's "HTML" field
    s.x.key("ctrl+a")
    s.x.type("#%02x%02x%02x" % END_COLOUR)
    s.x.key("Tab")
    time.sleep(0.6)
    s.x.run(["xdotool", "windowclose", str(colours)], check=False)
    s.x.activate(s.window)
    recoloured = h.clean_canvas(s, changed_from=moved)
    end_colour, _ = ink_colour(recoloured, page_box(recoloured))
    checks.record("word_recoloured", end_colour is not None and near(end_colour, END_COLOUR, 40),
                  "the word is %s" % (end_colour,))

    s.step("the key frames show what was made")
    tiles = strip.tiles(3)
    if len(tiles) != 3:
        s.fail_step("the strip shows %d key frames" % len(tiles))
    s.click_in_window(*tiles[0][:2])
    time.sleep(0.6)
    first_canvas = clean_canvas_shot(s, h, strip)
    strip.toggle()
    tiles = strip.tiles(3)
    s.click_in_window(*tiles[2][:2])
    time.sleep(0.6)
    last_canvas = clean_canvas_shot(s, h, strip)
    first_word = ink_box(first_canvas, page_box(first_canvas))
    last_word = ink_box(last_canvas, page_box(last_canvas))
    start_word = ink_box(start_canvas, page_box(start_canvas))
    checks.record("key_frame_1_is_the_start", first_word is not None and start_word is not None
                  and all(abs(first_word[i] - start_word[i]) <= 3 for i in range(4))
                  and near(ink_colour(first_canvas, page_box(first_canvas))[0], start_colour, 30),
                  "word at %s, at the start %s" % (first_word, start_word))
    # Moved as far as the drag took it (both boxes measured with handles).
    shift = (moved_word[0] - word[0], moved_word[1] - word[1])
    checks.record("key_frame_3_is_the_end", last_word is not None and first_word is not None
                  and abs(last_word[0] - first_word[0] - shift[0]) <= 3
                  and abs(last_word[1] - first_word[1] - shift[1]) <= 3
                  and near(ink_colour(last_canvas, page_box(last_canvas))[0], END_COLOUR, 40),
                  "word at %s in %s, moved by %s from %s" % (last_word, ink_colour(last_canvas, page_box(last_canvas))[0],
                                                            shift, first_word))

    s.step("export MP4")
    strip.toggle()
    mp4 = os.path.join(s.files, "animation.mp4")
    export_movie(s, h, strip, mp4, "mp", checks, check_progress=True)
    s.step("export GIF")
    gif = os.path.join(s.files, "animation.gif")
    export_movie(s, h, strip, gif, "G", checks)

    s.step("read the movies back")
    # Two transitions of a second each: frames at 0, 1/25, ... 2 s.
    expected = int(round(2 * KEYFRAME_SECONDS * FRAMES_PER_SECOND)) + 1
    for path, name in ((mp4, "mp4"), (gif, "gif")):
        count = frame_count(s, path)
        checks.record("%s_frame_count" % name, count == expected, "%s frames, %d expected" % (count, expected))
        first = frame_picture(s, path, 0)
        last = frame_picture(s, path, expected - 1)
        middle_index = int(round(1.5 * KEYFRAME_SECONDS * FRAMES_PER_SECOND))
        middle = frame_picture(s, path, middle_index)
        if not first or not last or not middle:
            checks.record("%s_frames_readable" % name, False, "ffmpeg gave no frame")
            continue
        share_first = frame_matches_canvas(first, first_canvas, page_box(first_canvas))
        share_last = frame_matches_canvas(last, last_canvas, page_box(last_canvas))
        checks.record("%s_first_frame_is_key_frame_1" % name, share_first > 0.9,
                      "%.0f%% of the frame matches the canvas" % (100 * share_first))
        checks.record("%s_last_frame_is_key_frame_3" % name, share_last > 0.9,
                      "%.0f%% of the frame matches the canvas" % (100 * share_last))
        blend, _ = ink_colour(middle)
        a, b = start_colour, END_COLOUR
        # Half way into the recolouring transition: between the two colours
        # in every channel, clear of both ends.
        between = blend is not None and all(
            min(a[i], b[i]) - 12 <= blend[i] <= max(a[i], b[i]) + 12 for i in range(3)) and not near(
            blend, a, 25) and not near(blend, b, 25)
        checks.record("%s_colour_blends_half_way" % name, between,
                      "frame %d: %s, from %s to %s" % (middle_index, blend, a, b))

    s.step("export a TIFF at 144 dpi")
    tiff = os.path.join(s.files, "design.tiff")
    h.focus_window(s)
    dialog = h.new_window_after(s, lambda: s.x.key("ctrl+alt+s"))
    if not dialog:
        s.fail_step("no export panel")
    s.x.activate(dialog)
    s.x.key("ctrl+a")
    s.x.type(tiff)
    s.x.key("alt+o")
    s.x.type("TIFF")
    s.x.key("Tab")  # the TIFF page's resolution field
    s.x.key("ctrl+a")
    s.x.type("144")
    s.x.key("Return")
    if not wait_for(lambda: os.path.exists(tiff) and os.path.getsize(tiff) > 0, 60, "the TIFF"):
        s.fail_step("%s was not written" % tiff)
    s.x.wait_window_gone(dialog)
    width, height, resolution = tiff_tags(s, tiff)
    checks.record("tiff_has_144_dpi_pixels", (width, height) == (1600, 1200), "%sx%s pixels" % (width, height))
    numbers = (resolution or "").replace(",", " ").split()
    checks.record("tiff_states_144_dpi", len(numbers) >= 2 and numbers[0] in ("144", "144.0")
                  and numbers[1] in ("144", "144.0") and "inch" in (resolution or ""),
                  "tiffinfo: Resolution: %s" % resolution)

    s.step("save, change, save again")
    package = os.path.join(s.files, "animated.gyx4")
    preview = os.path.join(package, "Quicklook", "Preview.jpg")
    h.save_new_package(s, package, written=os.path.join("Quicklook", "Preview.jpg"))
    first_preview = digest(preview)
    first_mtime = os.path.getmtime(os.path.join(package, "doc.thread"))
    # The change: the word dragged down and to the right, with the strip
    # closed so that nothing is recorded.
    strip.toggle()
    before_change = s.canvas()
    word = ink_box(before_change, page_box(before_change))
    grab = first_ink_on_row(before_change, word) if word else None
    if not grab:
        s.fail_step("no word to drag")
    gx, gy = s.to_screen(canvas_rect[0] + grab[0], canvas_rect[1] + grab[1])
    s.x.drag(gx, gy, gx + 70, gy + 50)
    time.sleep(0.5)
    changed = h.clean_canvas(s, changed_from=before_change)
    checks.record("word_moves_again", roadlib.difference(changed, before_change) > 0.002,
                  "%.2f%% of the canvas changed" % (100 * roadlib.difference(changed, before_change)))
    h.focus_window(s)
    s.x.key("ctrl+s")
    wait_for(lambda: os.path.getmtime(os.path.join(package, "doc.thread")) != first_mtime, 30, "saved again")
    time.sleep(0.5)
    second_preview = digest(preview)
    checks.record("second_save_renews_the_preview", first_preview and second_preview
                  and first_preview != second_preview,
                  "the preview %s" % ("changed" if first_preview != second_preview else "stayed the same"))

    s.step("quit")
    h.focus_window(s)
    s.x.key("ctrl+q")
    wait_for(lambda: s.app.poll() is not None, 30, "quit", interval=0.2)


def tools():
    return ["ffprobe", "ffmpeg", "tiffinfo"]
