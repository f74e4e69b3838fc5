"""Road part "styles" of first-logo: on a first run, the design gallery is
searched by a title it shows, then the document window's Styles page adds a
first template to My Styles and brings a library template onto the canvas
with the text layer selected, undone in one step.

The part is run by first-logo (BUILD_DIR SOURCE_DIR styles), which hands it
its scenario and its module (for the window's fixed sizes and helpers)."""

import os
import time

import roadlib
from roadlib import wait_for

# The grey of the gallery sidebar's selected row.
SIDEBAR_SELECTION = (170, 170, 170)
# The text colour of the library template "Coral" (Styles/Basic).
CORAL = (240, 110, 90)
# The Styles page: the category pop-up under the toolbar, the Add button of
# My Styles below it, the first template's middle below that.
POPUP_DROP = 18
ADD_BELOW_POPUP = (46, 27)
FIRST_TEMPLATE_BELOW_POPUP = 85


def near(a, b, tolerance):
    return max(abs(a[i] - b[i]) for i in range(3)) <= tolerance


def share_of(picture, colour, tolerance=30, step=2):
    seen = near_count = 0
    for y in range(0, picture.height, step):
        for x in range(0, picture.width, step):
            seen += 1
            if near(picture.pixel(x, y), colour, tolerance):
                near_count += 1
    return near_count / max(1, seen)


def vivid_share(picture, step=2):
    """The share of strongly coloured pixels (a design in full colour)."""
    seen = vivid = 0
    for y in range(0, picture.height, step):
        for x in range(0, picture.width, step):
            r, g, b = picture.pixel(x, y)
            seen += 1
            if max(r, g, b) - min(r, g, b) > 90:
                vivid += 1
    return vivid / max(1, seen)


def sidebar_search_row(picture, sidebar_width, below):
    """The middle of the sidebar's search row: the third row of categories,
    found from the first, "All", which is selected at the start (looked for
    below the toolbar)."""
    x = sidebar_width // 3
    top = None
    for y in range(below, picture.height):
        if near(picture.pixel(x, y), SIDEBAR_SELECTION, 12):
            top = y
            break
    if top is None:
        return None
    bottom = top
    while bottom + 1 < picture.height and near(picture.pixel(x, bottom + 1), SIDEBAR_SELECTION, 12):
        bottom += 1
    height = bottom - top + 1
    if height < 20:
        return None
    return x, top + 2 * height + height // 2


def my_styles_templates(s):
    found = []
    for root, folders, _ in os.walk(os.path.join(s.work, "home")):
        if os.path.basename(root) == "My Styles":
            found += [os.path.join(root, f) for f in folders if f.endswith(".gyxstyle")]
    return found


def run(s, logo):
    checks = s.checks
    s.step("start the session")
    s.x.start()

    s.step("launch")
    s.app = s.start_program()
    document = s.wait_document_window("^Untitled")
    found = wait_for(lambda: logo.gallery_windows(s, besides=(document,)), 20, "the design gallery", interval=0.2)
    if not checks.record("gallery_shown_at_launch", bool(found),
                         "" if found else "no gallery window within 20 s of the launch"):
        s.fail_step("no gallery to search")
    gallery = found[-1]
    _, _, w, h = s.x.geometry(document)
    s.x.move_resize(document, logo.GALLERY_SIZE[0] + 20, 0, w, h)
    s.x.move_resize(gallery, 0, 0, *logo.GALLERY_SIZE)
    s.x.activate(gallery)
    wait_for(lambda: s.x.geometry(gallery)[2:] == logo.GALLERY_SIZE, 10, "gallery size")
    s.window = gallery

    s.step("search the gallery by a shown title")
    grid = (logo.GALLERY_SIDEBAR_WIDTH, logo.GALLERY_TOOLBAR_HEIGHT,
            logo.GALLERY_SIZE[0] - logo.GALLERY_SIDEBAR_WIDTH, logo.GALLERY_SIZE[1] - logo.GALLERY_TOOLBAR_HEIGHT)
    shown = roadlib.settle(s.x, gallery, area=grid, quiet=0.8)
    row = sidebar_search_row(shown, logo.GALLERY_SIDEBAR_WIDTH, logo.GALLERY_TOOLBAR_HEIGHT)
    if not row:
        s.fail_step("the sidebar's rows were not found")
    s.click_in_window(*row)
    time.sleep(0.5)
    s.x.type("sunrise")
    found_title = roadlib.settle(s.x, gallery, area=grid, quiet=0.8)
    s.x.key("ctrl+a")
    s.x.type("zebra")
    nothing = roadlib.settle(s.x, gallery, area=grid, quiet=0.8)
    # The design found stays in full colour (the others are veiled); a word
    # that names nothing leaves no design at all.
    found_colour = vivid_share(found_title.crop(*grid))
    none_colour = vivid_share(nothing.crop(*grid))
    passed = found_colour > 0.003 and none_colour < 0.001
    if not passed:
        for label, picture in (("before", shown), ("sunrise", found_title), ("zebra", nothing)):
            roadlib.write_png(os.path.join(s.artifacts, "styles-search-%s.png" % label), picture)
    checks.record("gallery_search_finds_a_shown_title", passed,
                  "" if passed else "coloured share for \"sunrise\" %.4f, for \"zebra\" %.4f" % (found_colour, none_colour))

    s.step("close the gallery")
    s.x.activate(gallery)
    time.sleep(0.3)
    s.x.key("Escape")
    wait_for(lambda: not logo.gallery_windows(s, besides=(document,)), 10, "the gallery to close", interval=0.2)
    s.x.move_resize(document, 0, 0, *logo.WINDOW_SIZE)
    s.window = document
    s.x.activate(document)
    wait_for(lambda: s.x.geometry(document)[2:] == logo.WINDOW_SIZE, 10, "window size")
    s.menu_bar_height = logo.measure_menu_bar(s)
    logo.focus_window(s)
    s.x.key("ctrl+0")

    s.step("add a first template to My Styles")
    popup = (logo.LEFT_PANEL_WIDTH // 2, s.menu_bar_height + logo.TOOLBAR_HEIGHT + POPUP_DROP)
    s.click_in_window(*popup)
    time.sleep(0.6)
    s.x.key("End", "Return")
    time.sleep(0.6)
    s.click_in_window(ADD_BELOW_POPUP[0], popup[1] + ADD_BELOW_POPUP[1])
    written = wait_for(lambda: my_styles_templates(s), 10, "the first template", interval=0.2)
    whole = bool(written) and os.path.isfile(os.path.join(written[0], "doc.thread"))
    checks.record("first_template_added_to_my_styles", whole,
                  "" if whole else "no template package in My Styles after Add")

    s.step("bring a library template onto the selected layer")
    s.click_in_window(*popup)
    time.sleep(0.6)
    s.x.key("Home", "Return")
    time.sleep(0.6)
    logo.focus_window(s)
    s.x.key("ctrl+a")
    before = s.canvas()
    s.click_in_window(logo.LEFT_PANEL_WIDTH // 2, popup[1] + FIRST_TEMPLATE_BELOW_POPUP)
    wait_for(lambda: s.canvas(s.window_shot()).rgb != before.rgb, 10, "a change", interval=0.25)
    after = s.canvas()
    coral = share_of(after, CORAL)
    checks.record("template_layers_arrive_on_the_canvas", coral > 0.01,
                  "" if coral > 0.01 else "the template's colour covers %.4f of the canvas" % coral)
    logo.focus_window(s)
    s.x.key("ctrl+z")
    wait_for(lambda: s.canvas(s.window_shot()).rgb != after.rgb, 10, "the undo", interval=0.25)
    undone = s.canvas()
    left = share_of(undone, CORAL)
    checks.record("template_undoes_in_one_step", left < 0.001,
                  "" if left < 0.001 else "the template's colour still covers %.4f of the canvas" % left)

    s.step("quit from the gallery")
    # The gallery again, from the Help menu; its Quit key ends the program
    # (the template was undone: nothing is left to save).
    logo.focus_window(s)
    s.x.key("alt+h")
    time.sleep(0.5)
    s.x.key("Return")
    again = wait_for(lambda: logo.gallery_windows(s, besides=(document,)), 10, "the design gallery", interval=0.2)
    if not again:
        s.fail_step("the gallery did not open from the Help menu")
    s.x.activate(again[-1])
    time.sleep(0.5)
    s.x.key("ctrl+q")
    ended = wait_for(lambda: s.app.poll() is not None, 15, "the program to end", interval=0.2)
    checks.record("quit_key_works_in_the_gallery", bool(ended) and s.app.poll() == 0,
                  "" if ended and s.app.poll() == 0 else
                  "after Ctrl+Q in the gallery the program is %s" % ("still running" if not ended else
                                                                    "ended with %s" % s.app.poll()))
