"""Road part "layer-3d": a 3D text layer's own controls, driven by real X
input. The wall shadow is switched on in the Effects section and its position
pad clicked, which moves the shadow on the canvas; then 40 is typed into the
Material section's opacity field, which fades the layer to about that share
of its ink. Each change is checked on the canvas's pixels.

Called by first-logo with the scenario and first-logo's own helpers."""

import roadlib

# Where the controls sit in the inspector column (the window's layout
# constants and the sections' fixed rows), from the column's left edge and
# from the top of the open section's pane.
SHADOW_BOX = (16, 20)        # Effects: the Shadow check box
SHADOW_PAD = (149, 70)       # Effects: the position pad's centre
SHADOW_PAD_RADIUS = 20
OPACITY_FIELD = (157, 384)   # Material: the opacity field


def ink_against_page(picture):
    """How far the picture's pixels lie from the page (its top-left corner's
    colour), summed over every other pixel."""
    page = picture.pixel(2, 2)
    ink = 0
    for y in range(0, picture.height, 2):
        for x in range(0, picture.width, 2):
            r, g, b = picture.pixel(x, y)
            ink += abs(r - page[0]) + abs(g - page[1]) + abs(b - page[2])
    return ink


def document_of(h, canvas):
    """The page inside the canvas picture (the dark surround cut away)."""
    box = h.document_box(canvas)
    if not box:
        return None
    left, top, right, bottom = box
    return canvas.crop(left + 3, top + 3, right - left - 6, bottom - top - 6)


def document_when(s, h, holds, timeout=8):
    """The clean canvas and its page once `holds(page)` is true, else the last
    ones seen after `timeout` seconds. The first picture that differs can still
    be a step behind (the deselected handles or the render land late on a busy
    machine), so the page is read again until it shows the expected change."""
    seen = [None, None]

    def look():
        canvas = h.clean_canvas(s)
        page = document_of(h, canvas)
        seen[:] = [canvas, page]
        return page is not None and holds(page)

    roadlib.wait_for(look, timeout, "the canvas to settle", interval=0.3)
    return seen


def controls(s, h):
    checks = s.checks
    h.empty_document_with_3d_text(s, "add a 3D text layer")
    left, _ = h.inspector_origin(s)

    s.step("switch the wall shadow on")
    top = h.open_section(s, 3)
    plain = h.clean_canvas(s)
    top = h.open_section(s, 3)
    s.click_in_window(left + SHADOW_BOX[0], top + SHADOW_BOX[1])
    shadowed = h.clean_canvas(s, changed_from=plain)
    # A soft grey shadow: small steps count.
    change = roadlib.difference(shadowed, plain, tolerance=8)
    checks.record("3d_wall_shadow_shows", change > 0.002,
                  "%.2f%% of the canvas changed with the shadow on" % (100 * change))

    s.step("move the shadow with the position pad")
    top = h.open_section(s, 3)
    x, y = left + SHADOW_PAD[0], top + SHADOW_PAD[1]
    # The pad is the round one drawn there: its rim is darker than the pane.
    shot = s.window_shot()
    rim = [shot.pixel(x + dx, y) for dx in range(SHADOW_PAD_RADIUS - 4, SHADOW_PAD_RADIUS + 5)]
    if not any(sum(p) < 690 for p in rim):
        s.checks.keep_screenshot("no-shadow-pad")
        s.fail_step("no position pad at (%d, %d) of the Effects section" % (x, y))
    # Towards the pad's left edge: the shadow goes left.
    s.click_in_window(x - SHADOW_PAD_RADIUS + 4, y)
    moved = h.clean_canvas(s, changed_from=shadowed)
    change = roadlib.difference(moved, shadowed)
    checks.record("3d_shadow_pad_moves_shadow", change > 0.002,
                  "%.2f%% of the canvas changed after a click on the pad's left side" % (100 * change))

    s.step("type the 3D layer's opacity")
    whole = document_of(h, moved)
    top = h.open_section(s, 2)
    h.type_into_field(s, left + OPACITY_FIELD[0], top + OPACITY_FIELD[1], "40")
    if whole is None:
        checks.record("3d_opacity_field_fades_layer", False, "the page was not found on the canvas")
        return
    before = ink_against_page(whole)

    def share_of(page):
        return ink_against_page(page) / before if before else 1.0

    _, faded = document_when(s, h, lambda page: 0.2 < share_of(page) < 0.6)
    if faded is None:
        checks.record("3d_opacity_field_fades_layer", False, "the page was not found on the canvas")
    else:
        share = share_of(faded)
        checks.record("3d_opacity_field_fades_layer", 0.2 < share < 0.6,
                      "the layer's ink against the page fell to %.0f%% after typing 40" % (100 * share))

    s.step("undo the opacity")
    h.focus_window(s)
    s.x.key("ctrl+z")
    _, back = document_when(s, h, lambda page: 0.9 < share_of(page) < 1.1)
    if back is not None:
        share = share_of(back)
        checks.record("3d_opacity_undo_restores", 0.9 < share < 1.1,
                      "after undo the ink is %.0f%% of what it was" % (100 * share))
