"""Road part "points-and-faces": the shape editor and the Fonts window as a
person meets them, with real X input.

Points: a pen shape (the add-layer menu's Shape, corners clicked) and a shape
from the Shapes page are combined into one outline and opened in the shape
editor (the context menu's Edit). Its points are few (a point at each corner,
no chain along the edges), and a corner dragged three times moves each time
(read from the editor's pixels: the point's marker leaves its place and shows
at the pointer).

Faces: a text layer given a bold face in the Fonts window, saved, the program
quit and started again on the file. The Fonts window's frame lies on the
screen at its first opening, and Escape closes it; after reopening, the
window shows the layer's face: choosing that face again changes neither the
window's preview nor the canvas.

The scenario's plumbing (the session, the launch, the window's fixed parts)
is first-logo's, handed in as `road`.
"""

import os
import shutil
import subprocess
import time

import roadlib
from roadlib import wait_for


def run(s, road):
    s.step("start the session")
    s.x.start()
    road.launch_to_the_document(s)
    s.x.key("ctrl+a", "Delete")
    points(s, road)
    faces(s, road)


# ---- Points -------------------------------------------------------------------------


def marker_boxes(picture):
    """The point markers of the shape editor (boxes ringed in a dark blue that
    their thin line blends into a blue grey), each as its centre (x, y),
    found by grouping nearby bluish pixels."""
    hits = []
    for y in range(picture.height):
        row = y * picture.width * 3
        for x in range(picture.width):
            i = row + x * 3
            r, g, b = picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]
            if b - max(r, g) >= 40 and max(r, g) <= 170:
                hits.append((x, y))
    groups = []
    for x, y in hits:
        for group in groups:
            if abs(group[0] - x) <= 6 and abs(group[1] - y) <= 6:
                group[2].append((x, y))
                break
        else:
            groups.append([x, y, [(x, y)]])
    boxes = []
    for _, _, members in groups:
        xs = [p[0] for p in members]
        ys = [p[1] for p in members]
        boxes.append(((min(xs) + max(xs)) / 2.0, (min(ys) + max(ys)) / 2.0))
    return boxes


def near(boxes, x, y, reach=5):
    return [b for b in boxes if abs(b[0] - x) <= reach and abs(b[1] - y) <= reach]


def context_menu_pick(s, x, y, keys):
    """A right click at (x, y) of the window, then keys in its context menu."""
    menu = s.road_new_window_after(s, lambda: s.click_in_window(x, y, button=3))
    if not menu:
        s.fail_step("no context menu")
    time.sleep(0.3)
    s.x.key(*keys)
    s.x.wait_window_gone(menu, timeout=5)


def points(s, road):
    checks = s.checks
    s.road_new_window_after = road.new_window_after
    top = s.menu_bar_height + road.TOOLBAR_HEIGHT

    s.step("draw a pen shape")
    road.add_layer_from_toolbar(s, 3)
    corners = [(500, 300), (800, 300), (800, 600), (500, 600)]
    for x, y in corners + corners[:1]:
        s.click_in_window(x, y)
    # The editor toolbar's Done, at the toolbar's right end.
    _, _, w, _ = s.x.geometry(s.window)
    s.click_in_window(w - 60, s.menu_bar_height + road.TOOLBAR_HEIGHT // 2)
    drawn = s.canvas()

    s.step("add a shape from the Shapes page")
    _, _, _, h = s.x.geometry(s.window)
    s.click_in_window(137, h - 20)  # the content panel's Shapes tab
    time.sleep(0.5)
    # The grid's first shape, dropped over the square's lower right corner.
    s.x.drag(*(s.to_screen(37, top + 75) + s.to_screen(820, 620)))
    wait_for(lambda: s.canvas(s.window_shot()).rgb != drawn.rgb, 10, "a change", interval=0.25)

    s.step("combine the two layers")
    road.focus_window(s)
    s.x.key("ctrl+a")
    # Remove, Duplicate, Convert 2D/3D, then Union.
    context_menu_pick(s, 650, 450, ["Down", "Down", "Down", "Down", "Return"])
    time.sleep(0.5)

    s.step("open the shape editor")
    before = set(s.x.find_windows("Edit Shape", pid=s.app.pid))
    context_menu_pick(s, 650, 450, ["Up", "Return"])  # Edit, the last item
    editor = wait_for(lambda: set(s.x.find_windows("Edit Shape", pid=s.app.pid)) - before, 15,
                      "the shape editor", interval=0.2)
    if not editor:
        s.fail_step("the shape editor did not open")
    editor = sorted(editor)[-1]
    s.x.activate(editor)
    time.sleep(0.5)
    shot = roadlib.settle(s.x, editor)
    boxes = marker_boxes(shot)
    checks.record("editor_points_not_flooded", 4 <= len(boxes) <= 24,
                  "%d points on the combined outline of a square and a shape" % len(boxes))
    if not boxes:
        s.fail_step("no points in the shape editor")

    s.step("drag a corner three times")
    ex, ey, ew, eh = s.x.geometry(editor)
    # The grid off: a dragged point then lands where it is let go.
    s.x.click(ex + ew - 26, ey + 23)
    # The square's upper left corner: the point nearest the editor's top left.
    corner = min(boxes, key=lambda b: b[0] + b[1])
    moves = [(-40, -30), (30, 10), (20, 20)]
    for number, (dx, dy) in enumerate(moves, 1):
        x0, y0 = corner
        x1, y1 = x0 + dx, y0 + dy
        s.x.drag(ex + x0, ey + y0, ex + x1, ey + y1)
        # A click on empty ground in the lower left corner ends the selection,
        # so that every point shows its plain marker again.
        s.x.click(ex + 45, ey + eh - 50)
        shot = roadlib.settle(s.x, editor)
        after = marker_boxes(shot)
        moved = bool(near(after, x1, y1)) and not near(after, x0, y0, reach=3)
        checks.record("editor_drag_%d_moves_the_point" % number, moved,
                      "from (%d, %d) to (%d, %d): %s at the target, %s at the start"
                      % (x0, y0, x1, y1, len(near(after, x1, y1)), len(near(after, x0, y0, reach=3))))
        if not moved:
            break
        corner = near(after, x1, y1)[0]

    s.step("confirm the edited outline")
    edited = s.canvas()
    s.x.click(ex + ew - 51, ey + eh - 23)  # OK, in the editor's lower right corner
    s.x.wait_window_gone(editor)
    changed = wait_for(lambda: s.canvas(s.window_shot()).rgb != edited.rgb, 10, "the edited layer", interval=0.25)
    checks.record("edited_outline_reaches_the_layer", bool(changed))


# ---- Faces --------------------------------------------------------------------------


def settled_frame_top(s, window, timeout=5):
    """The top of a window's frame once on the screen, or where it stayed:
    the window manager frames a new window a moment after it shows."""
    deadline = time.time() + timeout
    top = frame_top(s, window)
    while top < 0 and time.time() < deadline:
        time.sleep(0.25)
        top = frame_top(s, window)
    return top


def frame_top(s, window):
    """The top of the window manager's frame around a window."""
    tree = s.x.run(["xwininfo", "-tree", "-id", str(window)], check=False).stdout.decode(errors="replace")
    for line in tree.splitlines():
        if "Parent window id:" in line:
            parent = line.split(":", 1)[1].split()[0]
            info = s.x.run(["xwininfo", "-id", parent], check=False).stdout.decode(errors="replace")
            for row in info.splitlines():
                if "Absolute upper-left Y:" in row:
                    return int(row.split(":")[1])
    return s.x.geometry(window)[1]


def bold_family():
    """A family with a bold face that several foundries make, when the
    machine has it (its bold face once lost on saving), else DejaVu Sans;
    with the name of its upright face."""
    found = shutil.which("fc-list")
    if found:
        out = subprocess.run([found, ":style=Bold", "family"], capture_output=True).stdout.decode()
        if any(line.strip() == "Nimbus Sans" for line in out.splitlines()):
            return "Nimbus Sans", "Regular"
    return "DejaVu Sans", "Book"


def press_font_button(s, road):
    """The Text section's Font button; returns the Fonts window."""
    top = road.open_section(s, 1)
    left, _ = road.inspector_origin(s)
    fonts = road.new_window_after(s, lambda: s.click_in_window(left + 202, top + 200))
    if not fonts:
        found = s.x.find_windows("^Fonts", pid=s.app.pid)
        fonts = found[-1] if found else None
    if not fonts:
        s.fail_step("the Fonts window did not open")
    time.sleep(0.5)
    return fonts


def choose_face(s, fonts, family, typeface):
    """Type-ahead in the Fonts window's families list (unless `family` is
    None: the family shown stays) and its typefaces list."""
    fx, fy, fw, _ = s.x.geometry(fonts)
    s.x.activate(fonts)
    if family:
        s.x.click(fx + fw // 2, fy + 120)
        s.x.key("Home")
        s.x.type(family)
        time.sleep(0.4)
    fx, fy, fw, _ = s.x.geometry(fonts)
    s.x.click(fx + int(fw * 0.72), fy + 80)
    s.x.key("Home")
    s.x.type(typeface)
    time.sleep(0.6)


def preview_strip(s, fonts):
    shot = s.x.screenshot(fonts)
    return shot.crop(0, 0, shot.width, 56)


def faces(s, road):
    checks = s.checks
    package = os.path.join(s.files, "faces.gyx4")
    family, upright = bold_family()

    s.step("add a text layer")
    road.focus_window(s)
    s.x.key("ctrl+a", "Delete")
    empty = s.canvas()
    road.add_layer_from_toolbar(s, 1)
    wait_for(lambda: s.canvas(s.window_shot()).rgb != empty.rgb, 10, "a change", interval=0.25)

    s.step("open the Fonts window")
    fonts = press_font_button(s, road)
    top = settled_frame_top(s, fonts)
    checks.record("fonts_window_frame_on_screen", top >= 0, "the frame's top at y = %d" % top)

    s.step("choose a bold face")
    plain = road.clean_canvas(s)
    choose_face(s, fonts, family, upright)
    regular = road.clean_canvas(s, changed_from=plain)
    choose_face(s, fonts, None, "Bold")
    bold = road.clean_canvas(s, changed_from=regular)
    checks.record("bold_face_reaches_the_canvas", roadlib.difference(bold, regular) > 0.002,
                  "%s Bold against %s %s" % (family, family, upright))

    s.step("Escape closes the Fonts window")
    s.x.activate(fonts)
    s.x.key("Escape")
    gone = s.x.wait_window_gone(fonts, timeout=5)
    checks.record("fonts_window_closes_with_escape", bool(gone))

    s.step("save and quit")
    road.save_new_package(s, package)
    road.quit_program(s)

    s.step("reopen")
    road.reopen_package(s, package, "^faces")
    s.settled(quiet=1.0, timeout=30)
    road.focus_window(s)
    s.x.key("ctrl+a")
    reopened = road.clean_canvas(s)
    # Nearer the bold text than the upright one (another foundry's file of
    # the same face may draw a pixel differently here and there).
    to_bold, to_upright = roadlib.difference(reopened, bold), roadlib.difference(reopened, regular)
    checks.record("reopened_canvas_is_bold", to_bold < to_upright / 2,
                  "%.2f%% differs from the bold text before saving, %.2f%% from the upright one"
                  % (100 * to_bold, 100 * to_upright))

    s.step("the Fonts window shows the reopened face")
    fonts = press_font_button(s, road)
    top = settled_frame_top(s, fonts)
    checks.record("fonts_window_frame_on_screen_again", top >= 0, "the frame's top at y = %d" % top)
    shown = preview_strip(s, fonts)
    choose_face(s, fonts, None, "Bold")
    again = preview_strip(s, fonts)
    change = roadlib.difference(again, shown)
    checks.record("fonts_window_shows_the_reopened_face", change < 0.01,
                  "choosing %s Bold again changed %.1f%% of the window's preview" % (family, 100 * change))
    rechosen = road.clean_canvas(s)
    change = roadlib.difference(rechosen, reopened)
    checks.record("reopened_layer_keeps_its_face", change < 0.002,
                  "choosing %s Bold again changed %.2f%% of the canvas" % (family, 100 * change))

