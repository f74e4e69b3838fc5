"""Road part "walkfix": faults a new user met, walked where the user meets
them. A 3D text layer added from the toolbar takes the arrow keys at once
(no click on the canvas first); a text with a glow and a drop shadow exports
to a PNG that shows them as the canvas does; a saved design, edited and
then saved automatically, comes back as it was saved with File > Revert to
Saved; and letters typed right after adding a 3D text layer become its text,
taken back by one Undo.

Called by first-logo with the scenario and first-logo's own helpers."""

import os
import plistlib
import time
import zlib

import roadlib
from roadlib import wait_for

# The program saves its edited documents automatically every 30 seconds.
AUTOSAVE_WAIT = 75


def page_of(h, canvas):
    """The page inside the canvas picture (its one-pixel border and the dark
    surround cut away), or None."""
    box = h.document_box(canvas)
    if not box:
        return None
    left, top, right, bottom = box
    return canvas.crop(left + 1, top + 1, right - left - 1, bottom - top - 1)


def soft_differences(exported, page, tolerance):
    """Where the page has ink (is not white) away from sharp edges (a glow's
    or a shadow's soft colours), the share of points whose colours differ by
    more than `tolerance`, and how many points there were. Sharp edges are
    left out: a page shown a fraction of a pixel off moves them."""
    differing = total = 0
    for y in range(2, min(exported.height, page.height) - 2, 2):
        for x in range(2, min(exported.width, page.width) - 2, 2):
            b = page.pixel(x, y)
            if min(b) >= 250:
                continue
            around = [page.pixel(x + dx, y + dy) for dx in (-2, 0, 2) for dy in (-2, 0, 2)]
            if max(max(abs(p[i] - b[i]) for i in range(3)) for p in around) > 40:
                continue
            total += 1
            a = exported.pixel(x, y)
            if max(abs(a[i] - b[i]) for i in range(3)) > tolerance:
                differing += 1
    return (differing / total if total else 1.0), total


def thread_of(package):
    try:
        with open(os.path.join(package, "doc.thread"), "rb") as f:
            return f.read()
    except OSError:
        return None


def archived_strings(value):
    """The strings of a saved value: those of keyed archives held as data
    inside it included."""
    if isinstance(value, str):
        return [value]
    if isinstance(value, dict):
        return [text for item in value.values() for text in archived_strings(item)]
    if isinstance(value, list):
        return [text for item in value for text in archived_strings(item)]
    if isinstance(value, (bytes, bytearray)) and value[:6] == b"bplist":
        try:
            return archived_strings(plistlib.loads(bytes(value)))
        except (plistlib.InvalidFileException, ValueError, KeyError, IndexError, TypeError):
            return []
    return []


def saved_texts(package):
    """Each saved layer's strings, bottom layer first; None when the package
    cannot be read."""
    try:
        with open(os.path.join(package, "doc.thread"), "rb") as f:
            document = plistlib.load(f)
        return [archived_strings(layer) for layer in document["layers"]]
    except (OSError, plistlib.InvalidFileException, KeyError, TypeError, ValueError) as error:
        print("road: the package cannot be read: %s" % error)
        return None


def type_into_new_3d_text(s, h, package):
    """A 3D text layer added from the toolbar to the saved design; letters
    typed at once, with no click, become its text; one Undo takes the word
    back and Redo brings it again; saved in place, the layer holds the word."""
    checks = s.checks
    s.step("type the text of a new 3D text layer")
    h.focus_window(s)
    before = s.canvas()
    h.add_layer_from_toolbar(s, 2)
    if not wait_for(lambda: s.canvas(s.window_shot()).rgb != before.rgb, 40, "a change", interval=0.25):
        s.fail_step("the 3D layer did not show")
    added = s.canvas(s.settled(quiet=1.5, timeout=40))
    s.x.type("Hi")
    wait_for(lambda: roadlib.difference(s.canvas(s.window_shot()), added) > 0.002, 20, "a change", interval=0.25)
    typed = s.canvas(s.settled(quiet=1.5, timeout=40))
    change = roadlib.difference(typed, added)
    checks.record("new_3d_layer_takes_typing_at_once", change > 0.002,
                  "%.2f%% of the canvas changed after typing Hi" % (100 * change))

    s.x.key("ctrl+z")
    wait_for(lambda: roadlib.difference(s.canvas(s.window_shot()), added) < 0.002, 20, "the placeholder",
             interval=0.25)
    undone = s.canvas(s.settled(quiet=1.5, timeout=40))
    left = roadlib.difference(undone, added)
    checks.record("typing_undone_in_one_step", left < 0.002,
                  "%.2f%% of the canvas differs from the new layer's after one Undo" % (100 * left))
    s.x.key("ctrl+shift+z")
    wait_for(lambda: roadlib.difference(s.canvas(s.window_shot()), typed) < 0.002, 20, "the typed word",
             interval=0.25)

    saved_thread = thread_of(package)
    h.focus_window(s)
    s.x.key("ctrl+s")
    wait_for(lambda: thread_of(package) not in (None, saved_thread), 30, "saved", interval=0.25)
    texts = saved_texts(package)
    top = texts[-1] if texts else []
    checks.record("typed_text_is_the_layer_text", "Hi" in top and len(texts) >= 2,
                  "the top layer of %d saved holds %s" % (len(texts or []), sorted(set(top))[:8]))


def run(s, h):
    checks = s.checks
    empty, added = h.empty_document_with_3d_text(s, "add a 3D text layer and move it with the arrow keys at once")
    # No click anywhere: the keys go where the window's keyboard is.
    s.x.key(*(["Right"] * 12))
    wait_for(lambda: s.canvas(s.window_shot()).rgb != added.rgb, 20, "a change", interval=0.25)
    moved = s.canvas(s.settled(quiet=1.5, timeout=40))
    change = roadlib.difference(moved, added)
    checks.record("new_3d_layer_takes_keys_at_once", change > 0.002,
                  "%.2f%% of the canvas changed after twelve arrow keys" % (100 * change))
    s.x.key("Delete")
    wait_for(lambda: s.canvas(s.window_shot()).rgb != moved.rgb, 20, "a change", interval=0.25)

    s.step("a text layer with a glow and a drop shadow")
    h.add_layer_from_toolbar(s, 1)
    wait_for(lambda: s.canvas(s.window_shot()).rgb != empty.rgb, 10, "a change", interval=0.25)
    plain = h.clean_canvas(s)
    left, _ = h.inspector_origin(s)
    top = h.open_section(s, 3)
    blur = h.shadow_anchor(s, left, top)
    s.click_in_window(left + 16, blur - 171)  # Shadow
    s.click_in_window(left + 27, blur - 107)  # Drop Shadow, on the Shadow tab
    shadowed = h.clean_canvas(s, changed_from=plain)
    top = h.open_section(s, 3)
    blur = h.shadow_anchor(s, left, top)
    h.type_into_field(s, left + 175, blur + 28, "12")  # Distance
    s.click_in_window(left + 108, blur - 141)  # the Glow tab
    s.click_in_window(left + 27, blur - 107)  # Glow
    glowing = h.clean_canvas(s, changed_from=shadowed)
    checks.record("glow_and_shadow_show", roadlib.difference(glowing, plain) > 0.002)

    s.step("export the glowing layer to PNG")
    png = os.path.join(s.files, "glowing.png")
    h.focus_window(s)
    h.export(s, png, "PNG")
    try:
        exported, _ = roadlib.read_png(png)
    except (ValueError, OSError, zlib.error) as error:
        exported = None
        checks.record("png_export_draws_effects_as_canvas", False, "unreadable: %s" % error)
    page = page_of(h, glowing)
    if exported is not None and page is None:
        checks.record("png_export_draws_effects_as_canvas", False, "the page was not found on the canvas")
    elif exported is not None:
        if abs(exported.width - page.width) > 8 or abs(exported.height - page.height) > 8:
            checks.record("png_export_draws_effects_as_canvas", False, "the export is %dx%d, the page %dx%d"
                          % (exported.width, exported.height, page.width, page.height))
        else:
            # The canvas may show the page a few pixels smaller.
            exported = exported.scaled(page.width, page.height)
            # Blurs may differ a little; a glow or a shadow blended in
            # another light differs by 20 and more.
            share, total = soft_differences(exported, page, 16)
            checks.record("png_export_draws_effects_as_canvas", total > 200 and share < 0.03,
                          "%.1f%% of %d soft points differ by more than 16" % (100 * share, total))

    s.step("save, edit, wait for the automatic save")
    package = os.path.join(s.files, "walk.gyx4")
    h.save_new_package(s, package)
    saved_thread = thread_of(package)
    saved = h.clean_canvas(s)
    h.focus_window(s)
    s.x.key("ctrl+a", "Delete")
    edited = h.clean_canvas(s, changed_from=saved)
    autosaved = wait_for(lambda: thread_of(package) not in (None, saved_thread), AUTOSAVE_WAIT, "autosave",
                         interval=0.5)
    checks.record("edit_saved_automatically", bool(autosaved),
                  "the package was %srewritten within %d s" % ("" if autosaved else "not ", AUTOSAVE_WAIT))
    if autosaved:
        revert_to_saved(s, h, package, saved, edited, saved_thread)
    type_into_new_3d_text(s, h, package)


def revert_to_saved(s, h, package, saved, edited, saved_thread):
    checks = s.checks
    s.step("revert to saved")
    h.focus_window(s)
    # File > Revert to Saved: the fourth item from the menu's end.
    menu = h.new_window_after(s, lambda: s.click_in_window(18, s.menu_bar_height // 2))
    if not menu:
        s.fail_step("the File menu did not open")
    time.sleep(0.3)
    question = h.new_window_after(s, lambda: s.x.key("Up", "Up", "Up", "Up", "Return"))
    if not question:
        s.fail_step("no question before reverting")
    time.sleep(0.3)
    s.x.activate(question)
    old_window = s.window
    s.x.key("Return")
    s.x.wait_window_gone(question, timeout=10)
    # The saved design opens again in a window of its own.
    s.x.wait_window_gone(old_window, timeout=20)
    s.wait_document_window("^walk")
    h.focus_window(s)
    s.x.key("ctrl+0")
    back = h.clean_canvas(s, changed_from=edited)
    change = roadlib.difference(back, saved)
    checks.record("revert_brings_back_saved_design", change < 0.002 and roadlib.difference(back, edited) > 0.002,
                  "%.2f%% of the canvas differs from the saved design" % (100 * change))
    checks.record("revert_keeps_saved_package", thread_of(package) == saved_thread)
