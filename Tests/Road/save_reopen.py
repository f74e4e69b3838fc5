"""Road part "save-reopen": a full 2D style survives Ctrl+S, quit and a new
launch pixel for pixel, and the shadow's numbers shown after an envelope are
the ones drawn. Real X input throughout.

A text layer gets a gradient preset, two stroke rings, a drop shadow with
Blur 3.7 and Distance 12 typed into its fields, a glow, the "Blur" post
effect from the Effects section's add button and the arch envelope from the
toolbar's Transform pop-over. The arch bends the outline and makes the frame
taller, but it is no resize: the shadow's fields still show the typed
lengths (read from the fields through the clipboard), and the
saved file holds the typed lengths at the reference size with its factor,
so that field and file agree on the length the canvas draws. After quitting
and launching the program again on the file, the canvas shows exactly the
pixels it showed before saving, and the fields the same numbers.

The scenario's plumbing (the session, the launch, the window's fixed parts)
is first-logo's, handed in as `road`.
"""

import os
import plistlib
import time

import roadlib
from roadlib import wait_for

TYPED_BLUR = 3.7
TYPED_DISTANCE = 12.0
# The Transform pop-over's matrix: the arch ("Top-Curved", kind 6) is the
# fourth row's left cell; its centre in the pop-over's window.
ARCH_CELL = (65, 275)
ARCH_KIND = 6


def scroll_effects(s, road, down):
    """Scrolls the open Effects pane to its bottom (or its top)."""
    left, _ = road.inspector_origin(s)
    _, _, _, h = s.x.geometry(s.window)
    s.x.move_pointer(*s.to_screen(left + 100, h - 250))
    for _ in range(12):
        s.x.run(["xdotool", "click", "5" if down else "4"])
        time.sleep(0.03)
    time.sleep(0.4)


def read_field(s, x, y):
    """A number field's text (window coordinates), copied through the
    clipboard: the field is only selected and copied, never edited."""
    # The clipboard emptied first (xclip serves it until the copy takes it
    # over), so that a copy that fails reads as no number.
    s.x.spawn(["xclip", "-selection", "clipboard", "-i", os.devnull])
    time.sleep(0.2)
    s.click_in_window(x, y)
    s.x.key("ctrl+a", "ctrl+c")
    out = s.x.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout.decode(errors="replace").strip()
    s.x.key("Escape")
    try:
        return float(out)
    except ValueError:
        return None


def shadow_fields(s, road):
    """The Shadow tab's Blur and Distance numbers as shown."""
    top = road.open_section(s, 3)
    scroll_effects(s, road, down=False)
    left, _ = road.inspector_origin(s)
    blur = road.shadow_anchor(s, left, top)
    s.click_in_window(left + 45, blur - 140)  # the Shadow tab
    time.sleep(0.3)
    values = read_field(s, left + 175, blur), read_field(s, left + 175, blur + 28)
    road.focus_window(s)
    return values


def saved_layer(package):
    """The first layer's archive in the saved package, or None."""
    try:
        with open(os.path.join(package, "doc.thread"), "rb") as f:
            document = plistlib.load(f)
        return document["layers"][0]
    except (OSError, plistlib.InvalidFileException, KeyError, IndexError, ValueError) as error:
        print("road: the package cannot be read: %s" % error)
        return None


def run(s, road):
    checks = s.checks
    package = os.path.join(s.files, "styled.gyx4")
    s.step("start the session")
    s.x.start()
    road.launch_to_the_document(s)
    s.x.key("ctrl+a", "Delete")
    empty = s.canvas()
    left, _ = road.inspector_origin(s)

    s.step("add a text layer")
    road.add_layer_from_toolbar(s, 1)
    wait_for(lambda: s.canvas(s.window_shot()).rgb != empty.rgb, 10, "a change", interval=0.25)
    plain = road.clean_canvas(s)

    s.step("pick a gradient preset")
    top = road.open_section(s, 2)
    popover = road.new_window_after(s, lambda: s.click_in_window(left + 202, top + 301))
    if not popover:
        s.fail_step("the gradient presets did not open")
    time.sleep(0.5)
    px, py, _, _ = s.x.geometry(popover)
    thumbnail = road.colourful_point(s.x.screenshot(popover))
    if not thumbnail:
        s.fail_step("the gradient presets show no preset")
    s.x.click(px + thumbnail[0] + 30, py + thumbnail[1] + 30)
    s.x.wait_window_gone(popover, timeout=5)
    gradient = road.clean_canvas(s, changed_from=plain)

    s.step("two stroke rings")
    top = road.open_section(s, 3)
    s.click_in_window(left + 214, top + 21)  # the stroke switch
    time.sleep(0.4)
    s.click_in_window(left + 58, top + 253)  # the stroke list's +
    stroked = road.clean_canvas(s, changed_from=gradient)

    s.step("a drop shadow typed into its fields")
    top = road.open_section(s, 3)
    blur = road.shadow_anchor(s, left, top)
    s.click_in_window(left + 16, blur - 171)  # Shadow
    s.click_in_window(left + 27, blur - 107)  # Drop Shadow
    time.sleep(0.3)
    road.type_into_field(s, left + 175, blur, "%g" % TYPED_BLUR)
    road.type_into_field(s, left + 175, blur + 28, "%g" % TYPED_DISTANCE)
    shadowed = road.clean_canvas(s, changed_from=stroked)

    s.step("a glow")
    top = road.open_section(s, 3)
    blur = road.shadow_anchor(s, left, top)
    s.click_in_window(left + 108, blur - 141)  # the Glow tab
    s.click_in_window(left + 27, blur - 107)  # Glow
    glowing = road.clean_canvas(s, changed_from=shadowed)
    typed = shadow_fields(s, road)
    checks.record("typed_shadow_values_shown", typed == (TYPED_BLUR, TYPED_DISTANCE),
                  "Blur, Distance read %s, %s" % typed)

    s.step("the Blur post effect")
    road.open_section(s, 3)
    scroll_effects(s, road, down=True)
    _, _, _, h = s.x.geometry(s.window)
    menu = road.new_window_after(s, lambda: s.click_in_window(left + 22, h - 88))  # Post Effects' +
    if not menu:
        s.fail_step("the post effects' menu did not open")
    time.sleep(0.3)
    s.x.key("Up", "Return")  # Blur, the last of the list
    s.x.wait_window_gone(menu, timeout=5)
    blurred = road.clean_canvas(s, changed_from=glowing)
    checks.record("blur_effect_shows", roadlib.difference(blurred, glowing) > 0.001)

    s.step("the arch from the Transform pop-over")
    road.focus_window(s)
    _, _, w, _ = s.x.geometry(s.window)
    popover = road.new_window_after(s, lambda: s.click_in_window(w - 127, s.menu_bar_height + road.TOOLBAR_HEIGHT // 2))
    if not popover:
        s.fail_step("the Transform pop-over did not open")
    time.sleep(0.6)
    px, py, _, _ = s.x.geometry(popover)
    s.x.click(px + ARCH_CELL[0], py + ARCH_CELL[1])
    time.sleep(0.5)
    s.x.activate(popover)
    s.x.key("Escape")
    s.x.wait_window_gone(popover, timeout=5)
    arched = road.clean_canvas(s, changed_from=blurred)

    s.step("the shadow's numbers after the arch")
    shown = shadow_fields(s, road)
    kept = all(v is not None for v in shown) and abs(shown[0] - TYPED_BLUR) < 0.006 and abs(shown[1] - TYPED_DISTANCE) < 0.006
    checks.record("typed_shadow_values_stay_after_the_arch", kept,
                  "Blur %s, Distance %s after typing %g, %g" % (shown + (TYPED_BLUR, TYPED_DISTANCE)))

    s.step("save")
    road.focus_window(s)
    before = road.clean_canvas(s)
    road.save_new_package(s, package)
    saved = road.clean_canvas(s)
    checks.record("saving_changes_nothing_drawn", roadlib.difference(saved, before, tolerance=0) == 0)

    s.step("read the file")
    layer = saved_layer(package)
    style = (layer or {}).get("style unit", {})
    shadow = style.get("shadow unit", {})
    strokes = style.get("stroke unit", {})
    provider = (layer or {}).get("dataProvider 2D", {})
    effects = [e.get("filter_id") for e in provider.get("composition effects list", [])]
    envelope = provider.get("transform unit", {}).get("transform type")
    checks.record("file_holds_the_style",
                  shadow.get("shadow is shadow") is True and style.get("glow unit", {}).get("isGlow") is True
                  and strokes.get("stroke") is True and len(strokes.get("Stroke List", [])) == 2
                  and effects == ["GXBlurFilter"] and envelope == ARCH_KIND,
                  "shadow %s, glow %s, strokes %s x %d, post effects %s, envelope %s"
                  % (shadow.get("shadow is shadow"), style.get("glow unit", {}).get("isGlow"), strokes.get("stroke"),
                     len(strokes.get("Stroke List", [])), effects, envelope))
    factor = shadow.get("effect scale factor")
    drawn = None
    if factor and "shadow blur" in shadow and "shadow distance" in shadow:
        drawn = (shadow["shadow blur"] * factor, shadow["shadow distance"] * factor)
    checks.record("fields_show_the_lengths_drawn",
                  drawn is not None and None not in shown
                  and all(abs(a - b) <= 0.006 for a, b in zip(shown, drawn)),
                  "fields %s, file's lengths times its factor %s" % (shown, drawn))

    s.step("quit")
    road.quit_program(s)

    s.step("reopen")
    road.reopen_package(s, package, "^styled")
    s.settled(quiet=1.5, timeout=40)
    road.focus_window(s)
    s.x.key("ctrl+a")
    reopened = road.clean_canvas(s)
    change = roadlib.difference(reopened, saved, tolerance=0)
    checks.record("reopened_canvas_equals_saved_exactly", change == 0,
                  "%d pixels differ" % round(change * saved.width * saved.height))
    again = shadow_fields(s, road)
    checks.record("reopened_fields_show_the_same", again == shown, "before %s, after %s" % (shown, again))
    after_reading = road.clean_canvas(s)
    checks.record("reading_the_fields_changes_nothing", roadlib.difference(after_reading, reopened, tolerance=0) == 0)

    s.step("quit the reopened program")
    road.focus_window(s)
    s.x.key("ctrl+q")
    wait_for(lambda: s.app.poll() is not None, 30, "quit", interval=0.2)
