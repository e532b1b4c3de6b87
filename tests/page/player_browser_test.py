"""The player page in a real browser: Chromium driven headless through
Selenium. Checks that the page loads without console errors or any request,
that its frames show the GIF's pixels, that keys, slider and mouse work, and
that a full table draws quickly. Exits with status 77 (a skip for CTest)
when Selenium, Chromium or its driver is missing.

    player_browser_test.py --preview EXE --dump EXE --background BMP
                           --work DIR [--screenshot PNG]
"""

import argparse
import math
import os
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import (HEIGHT, SUBPIXELS, WIDTH, Browser, check, console_problems,  # noqa: E402
                     differences, find_browser, finish, read_ppm, requests_made,
                     require_selenium, screen_pixels)

require_selenium()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

ENTRIES = 4000


# ---- table files ---------------------------------------------------------

def point(column, row, dx=0, dy=0):
    return (column * SUBPIXELS, dx, row * SUBPIXELS, dy)


def table_bytes(entries):
    tables = [[0] * ENTRIES for _ in range(4)]
    for k, entry in enumerate(entries):
        for t in range(4):
            tables[t][k] = entry[t]
    return b"".join(
        struct.pack("<%d%s" % (ENTRIES, "H" if t % 2 == 0 else "h"), *tables[t]) for t in range(4))


# A ring that flies apart, with points that leave each edge of the screen
# (also by less than a pixel, where rounding down matters), two points on one
# pixel, and one slow point to hover over.
HOVER_ENTRY = 240
HOVER_START = (20, 180)
HOVER_DELTA = (3, -5)


def ring_entries():
    entries = []
    for i in range(240):
        angle = 2 * math.pi * i / 240
        column = 160 + round(40 * math.cos(angle))
        row = 100 + round(40 * math.sin(angle))
        speed = 150 + (i % 7) * 23
        dx, dy = int(speed * math.cos(angle)), int(speed * math.sin(angle))
        entries.append(point(column, row, dx, dy))
    entries.append(point(*HOVER_START, *HOVER_DELTA))
    entries += [
        point(0, 50, -1, 0),  # left of the screen from frame 1 on: column -1
        point(10, 0, 0, -1),  # above it from frame 1 on
        point(319, 120, 64, 0),  # off the right edge at frame 2
        point(200, 199, 0, 200),  # off the bottom at frame 1
        (0, -32768, 25472, 32767),  # the extremes of the delta range
        (40832, 32767, 0, -32768),
        point(50, 50, 7, 3), point(50, 50, 7, 3),  # two on one pixel
    ]
    return entries


def output_value(driver, name):
    return driver.find_element(By.ID, name).get_attribute("value")


def shown_frame(driver):
    return int(output_value(driver, "frame-number"))


def press(driver, key):
    ActionChains(driver).send_keys(key).perform()


# ---- the checks ----------------------------------------------------------

def check_frames_match_the_gif(driver, run, work):
    for frame in (0, 25):
        run("gif", frame)
        driver.execute_script("window.vortapixPlayer.show(arguments[0])", frame)
        problem = differences(screen_pixels(driver), read_ppm(os.path.join(work, "frame.ppm")))
        check(problem is None, "frame %d differs from the GIF: %s" % (frame, problem))


def check_trails_match_the_still(driver, run, work):
    run("png", 0)
    driver.execute_script("window.vortapixPlayer.show(0)")
    driver.find_element(By.ID, "trails").click()
    problem = differences(screen_pixels(driver), read_ppm(os.path.join(work, "frame.ppm")))
    check(problem is None, "frame 0 with trails differs from the still: %s" % problem)
    driver.find_element(By.ID, "trails").click()


def check_keys_and_slider(driver, frames):
    driver.find_element(By.ID, "title").click()  # the focus on the page, not on a control
    driver.execute_script("window.vortapixPlayer.show(0)")
    press(driver, Keys.SPACE)
    check(driver.execute_script("return window.vortapixPlayer.playing"), "space starts playing")
    time.sleep(0.3)
    press(driver, Keys.SPACE)
    check(not driver.execute_script("return window.vortapixPlayer.playing"), "space pauses")
    played = shown_frame(driver)
    check(played > 0, "playing moved on from frame 0 (now %d)" % played)
    press(driver, Keys.ARROW_RIGHT)
    check(shown_frame(driver) == (played + 1) % frames, "right arrow steps forwards")
    press(driver, Keys.ARROW_LEFT)
    press(driver, Keys.ARROW_LEFT)
    check(shown_frame(driver) == (played - 1) % frames, "left arrow steps back")
    press(driver, Keys.HOME)
    check(shown_frame(driver) == 0, "Home restarts")
    press(driver, Keys.ARROW_LEFT)
    check(shown_frame(driver) == frames - 1, "stepping back from frame 0 loops to the last")

    slider = driver.find_element(By.ID, "slider")
    ActionChains(driver).move_to_element_with_offset(
        slider, slider.size["width"] // 4, 0).click().perform()
    moved = shown_frame(driver)
    check(0 < moved < frames - 1, "clicking the slider moves the frame (to %d)" % moved)
    check(int(slider.get_attribute("value")) == moved, "the slider and the frame number agree")
    check(driver.execute_script("return window.vortapixPlayer.frame") == moved,
          "the drawn frame is the one shown")
    press(driver, Keys.ARROW_RIGHT)  # the slider has the focus now
    check(shown_frame(driver) == moved + 1,
          "an arrow on the focused slider steps exactly one frame")


def check_hover(driver, frame, first_line=None):
    driver.execute_script("window.vortapixPlayer.show(arguments[0])", frame)
    x = (HOVER_START[0] * SUBPIXELS + frame * HOVER_DELTA[0]) // SUBPIXELS
    y = (HOVER_START[1] * SUBPIXELS + frame * HOVER_DELTA[1]) // SUBPIXELS
    scale = driver.execute_script("return window.vortapixPlayer.scale")
    canvas = driver.find_element(By.ID, "screen")
    # Offsets count from the element's centre.
    offset_x = int((x + 0.5) * scale - canvas.size["width"] / 2)
    offset_y = int((y + 0.5) * scale - canvas.size["height"] / 2)
    ActionChains(driver).move_to_element_with_offset(canvas, offset_x, offset_y).perform()
    tip = driver.find_element(By.ID, "tip")
    text = tip.text
    check(tip.is_displayed(), "hovering a point shows its details")
    expected = [
        first_line or "entry %d" % HOVER_ENTRY,
        "column %d, row %d   raw %d, %d" % (HOVER_START[0], HOVER_START[1],
                                           HOVER_START[0] * SUBPIXELS, HOVER_START[1] * SUBPIXELS),
        "0.0234375, -0.0390625 px/frame   raw 3, -5",
        "column %d, row %d at frame %d" % (x, y, frame),
    ]
    for part in expected:
        check(part in text, "the hover text holds %r: %r" % (part, text))


# The ring's entries as two point sets, with a skipped line between them and
# a bitmap name and a Y text that would be markup if the page took them so.
SETS_FILE = "100 a&b\"'.bmp <x;y>\n\n  7 hidden.bmp <1;1>\n149 ring.bmp <x/2;y</td>\n"
SETS_LEGEND = [["0", "1", "100", "0 to 99", "a&b\"'.bmp", "x", "y"],
               ["1", "4", "149", "100 to 248", "ring.bmp", "x/2", "y</td"]]


def check_sets(driver, run, work):
    """Each set in its own colour as in the GIF, a legend of the sets, and the
    hover naming a point's set."""
    driver.get("file://" + os.path.join(work, "ring-sets.html"))
    for frame in (0, 25):
        run("gif", frame)
        driver.execute_script("window.vortapixPlayer.show(arguments[0])", frame)
        problem = differences(screen_pixels(driver), read_ppm(os.path.join(work, "frame.ppm")))
        check(problem is None, "with sets, frame %d differs from the GIF: %s" % (frame, problem))
    check(driver.find_element(By.ID, "legend").is_displayed(), "the legend of the sets is shown")
    rows = [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")][1:]
            for row in driver.find_elements(By.CSS_SELECTOR, "#legend-rows tr")]
    check(rows == SETS_LEGEND, "the legend lists the sets as text: %r" % rows)
    check_hover(driver, 25, "entry %d, set 1, line 4: ring.bmp <x/2;y</td>" % HOVER_ENTRY)
    problems = console_problems(driver)
    check(problems == [], "no console errors with sets: %s" % problems)


def take_screenshot(driver, name):
    """The page at frame 12 with the ring's first quarter highlighted and the
    details of a point on the left of the ring under the mouse."""
    driver.find_element(By.ID, "highlight-from").send_keys("0")
    driver.find_element(By.ID, "highlight-to").send_keys("59")
    frame, entry = 12, 120
    driver.execute_script("window.vortapixPlayer.show(arguments[0])", frame)
    pos_x, del_x, pos_y, del_y = ring_entries()[entry]
    x = (pos_x + frame * del_x) // SUBPIXELS
    y = (pos_y + frame * del_y) // SUBPIXELS
    scale = driver.execute_script("return window.vortapixPlayer.scale")
    canvas = driver.find_element(By.ID, "screen")
    ActionChains(driver).move_to_element_with_offset(
        canvas, int((x + 0.5) * scale - canvas.size["width"] / 2),
        int((y + 0.5) * scale - canvas.size["height"] / 2)).perform()
    check("entry %d" % entry in driver.find_element(By.ID, "tip").text,
          "the screenshot shows a point's details")
    driver.save_screenshot(name)
    print("screenshot:", name)


def check_draw_time(driver, url):
    driver.get(url)
    used = driver.execute_script(
        "return JSON.parse(document.getElementById('player-data').textContent).used")
    check(used == 3999, "the full table has 3999 points (%d)" % used)
    times = driver.execute_script("""
        const p = window.vortapixPlayer, times = [];
        for (let t = 0; t < 60; t++) {
          const start = performance.now();
          p.drawFrame(t);
          times.push(performance.now() - start);
        }
        return times;""")
    median = statistics.median(times)
    print("3999 points: median %.2f ms a frame at scale %d" %
          (median, driver.execute_script("return window.vortapixPlayer.scale")))
    check(median < 8, "a frame of 3999 points draws well under 16 ms (median %.2f ms)" % median)


# Two sets drawn in their bitmaps' colours: the first bitmap all colour 3,
# the second colour 5 left of the middle and 9 right of it, which the ring's
# points of set 1 cover both.
COLOURS_FILE = "100 three.bmp <x;y>\n149 five-nine.bmp <x;y>\n"
PALETTE = [(16 * i, 255 - 16 * i, 8 * i) for i in range(16)]


def write_bitmap(path, index_at):
    """A 16-colour BMP of the screen's size in PALETTE, bottom-up."""
    pixels = bytearray()
    for row in range(HEIGHT - 1, -1, -1):
        for column in range(0, WIDTH, 2):
            pixels.append(index_at(column, row) << 4 | index_at(column + 1, row))
    offset = 14 + 40 + 4 * 16
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(pixels), 2835, 2835,
                            16, 16))
        f.write(b"".join(bytes([b, g, r, 0]) for r, g, b in PALETTE))
        f.write(pixels)


def check_bitmap_colours(driver, work):
    """With --bitmap-colours the legend shows the colours the points are
    drawn in, each of a set's once, not the sets' own colours."""
    driver.get("file://" + os.path.join(work, "ring-colours.html"))
    chips = [[chip.value_of_css_property("background-color")
              for chip in row.find_elements(By.CLASS_NAME, "chip")]
             for row in driver.find_elements(By.CSS_SELECTOR, "#legend-rows tr")]
    rgba = ["rgba(%d, %d, %d, 1)" % PALETTE[i] for i in (3, 5, 9)]
    check(chips == [rgba[:1], rgba[1:]], "the legend shows the bitmaps' colours: %r" % chips)
    problems = console_problems(driver)
    check(problems == [], "no console errors with bitmap colours: %s" % problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preview", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--background", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    chromium, chromedriver = find_browser()

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    tables = os.path.join(work, "ring.msc")
    with open(tables, "wb") as f:
        f.write(table_bytes(ring_entries()))
    frames = 30
    options = ["--frames", str(frames), "--trail", "6", "-p", "ffcc00", "-b", "203050",
               "--background", args.background]

    def preview(picture, *extra):
        subprocess.run([args.preview, *options, *extra, tables, os.path.join(work, picture)],
                       check=True, stdout=subprocess.DEVNULL)

    def dump(kind, frame):
        subprocess.run([args.dump, os.path.join(work, "ring." + kind), str(frame),
                        os.path.join(work, "frame.ppm")], check=True)

    preview("ring.html")
    preview("ring.gif", "--scale", "1")
    preview("ring.png", "--scale", "1")
    sets = os.path.join(work, "ring-sets.txt")
    with open(sets, "w") as f:
        f.write(SETS_FILE)
    preview("ring-sets.html", "--sets", sets)
    preview("ring.sets.gif", "--scale", "1", "--sets", sets)
    write_bitmap(os.path.join(work, "three.bmp"), lambda column, row: 3)
    write_bitmap(os.path.join(work, "five-nine.bmp"), lambda column, row: 5 if column < 160 else 9)
    colours = os.path.join(work, "colours.txt")
    with open(colours, "w") as f:
        f.write(COLOURS_FILE)
    subprocess.run([args.preview, *options, "--sets", colours, "--bitmap-colours", tables,
                    os.path.join(work, "ring-colours.html")], check=True, cwd=work,
                   stdout=subprocess.DEVNULL)
    full = os.path.join(work, "full.msc")
    with open(full, "wb") as f:
        f.write(table_bytes([point(i % WIDTH, i // WIDTH % HEIGHT, i % 201 - 100, i % 151 - 75)
                             for i in range(3999)]))
    subprocess.run([args.preview, full, os.path.join(work, "full.html")], check=True,
                   stdout=subprocess.DEVNULL)
    empty = os.path.join(work, "empty.msc")
    with open(empty, "wb") as f:
        f.write(table_bytes([]))
    subprocess.run([args.preview, "--frames", "1", empty, os.path.join(work, "empty.html")],
                   check=True, stdout=subprocess.DEVNULL)

    browser = Browser(chromium, chromedriver, os.path.join(work, "profile"))
    driver = browser.driver
    try:
        url = "file://" + os.path.join(work, "ring.html")
        driver.get(url)
        check(driver.execute_script("return typeof window.vortapixPlayer") == "object",
              "the page's script ran")
        check(driver.execute_script("return window.vortapixPlayer.scale") >= 2,
              "the screen is enlarged to fit the window")
        check_frames_match_the_gif(driver, dump, work)
        check_trails_match_the_still(driver, dump, work)
        check_keys_and_slider(driver, frames)
        check_hover(driver, 25)
        check(requests_made(driver, url) == [], "the page makes no request")
        problems = console_problems(driver)
        check(problems == [], "no console errors or warnings: %s" % problems)

        if args.screenshot:
            take_screenshot(driver, args.screenshot)

        check_sets(driver, lambda kind, frame: dump("sets." + kind, frame), work)
        check_bitmap_colours(driver, work)

        check_draw_time(driver, "file://" + os.path.join(work, "full.html"))
        problems = console_problems(driver)
        check(problems == [], "no console errors with 3999 points: %s" % problems)

        # No point at all, and a single frame to step through.
        driver.get("file://" + os.path.join(work, "empty.html"))
        driver.find_element(By.ID, "title").click()
        for key in (Keys.SPACE, Keys.ARROW_RIGHT, Keys.ARROW_LEFT):
            press(driver, key)
        check(shown_frame(driver) == 0 and output_value(driver, "on-screen") == "0",
              "an empty table shows frame 0 with no point")
        problems = console_problems(driver)
        check(problems == [], "no console errors with no points: %s" % problems)
    finally:
        browser.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
