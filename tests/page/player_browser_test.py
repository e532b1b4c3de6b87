"""The player page in a real browser: Chromium driven headless through
Selenium. Checks that the page loads without console errors or any request,
that its frames show the GIF's pixels, that keys, slider and mouse work, and
that a full table draws quickly. Exits with status 77 (a skip for CTest)
when Selenium, Chromium or its driver is missing.

    player_browser_test.py --preview EXE --dump EXE --background BMP
                           --work DIR [--screenshot PNG]
"""

import argparse
import base64
import json
import math
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import time

SKIP = 77
WIDTH, HEIGHT, SUBPIXELS, ENTRIES = 320, 200, 128, 4000

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def skip(reason):
    print("SKIPPED:", reason)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    skip("python3-selenium is not installed")


def find_program(names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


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


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


# ---- the browser ---------------------------------------------------------

def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(process, port, what):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if process.poll() is not None:
                break
            time.sleep(0.1)
    raise RuntimeError(what + " did not start")


# The browser and its driver are started here and reached by address:
# Selenium's service helper and the driver's own launch of the browser look
# up "localhost", which a minimal system without /etc/hosts cannot resolve.
class Browser:
    def __init__(self, chromium, chromedriver, profile):
        self.processes = []
        shutil.rmtree(profile, ignore_errors=True)  # no lock or state from an earlier run
        browser_port = free_port()
        self.start([chromium, "--headless=new", "--no-sandbox", "--disable-gpu",
                    "--window-size=1000,860", "--force-device-scale-factor=1",
                    "--remote-debugging-address=127.0.0.1",
                    "--remote-debugging-port=%d" % browser_port,
                    "--user-data-dir=" + profile, "about:blank"], browser_port, "chromium")
        driver_port = free_port()
        self.start([chromedriver, "--port=%d" % driver_port], driver_port, "chromedriver")
        options = webdriver.ChromeOptions()
        options.debugger_address = "127.0.0.1:%d" % browser_port
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % driver_port,
                                       options=options)

    def start(self, command, port, what):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        try:
            wait_for_port(process, port, what)
        except Exception:
            self.close()
            raise

    def close(self):
        if getattr(self, "driver", None):
            self.driver.quit()
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


# The canvas at screen resolution, as base64 of RGB bytes, after checking
# that every enlarged pixel is one colour; null when one is not.
READ_SCREEN = """
const canvas = document.getElementById('screen');
const s = window.vortapixPlayer.scale;
const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const out = new Uint8Array(320 * 200 * 3);
for (let y = 0; y < 200; y++) for (let x = 0; x < 320; x++) {
  const first = ((y * s) * canvas.width + x * s) * 4;
  for (let dy = 0; dy < s; dy++) for (let dx = 0; dx < s; dx++) {
    const at = ((y * s + dy) * canvas.width + x * s + dx) * 4;
    for (let c = 0; c < 4; c++) if (rgba[at + c] !== rgba[first + c]) return null;
  }
  out.set([rgba[first], rgba[first + 1], rgba[first + 2]], (y * 320 + x) * 3);
}
let text = '';
for (let i = 0; i < out.length; i += 0x8000) {
  text += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
}
return btoa(text);
"""


def screen_pixels(driver):
    encoded = driver.execute_script(READ_SCREEN)
    return None if encoded is None else base64.b64decode(encoded)


def differences(page, picture):
    if page is None:
        return "an enlarged pixel of the canvas is not one colour"
    width, height, pixels = picture
    if (width, height) != (WIDTH, HEIGHT) or len(page) != len(pixels):
        return "sizes differ"
    wrong = [i // 3 for i in range(0, len(page), 3) if page[i:i + 3] != pixels[i:i + 3]]
    if not wrong:
        return None
    x, y = wrong[0] % WIDTH, wrong[0] // WIDTH
    return "%d pixels differ, the first at %d,%d" % (len(wrong), x, y)


def output_value(driver, name):
    return driver.find_element(By.ID, name).get_attribute("value")


def shown_frame(driver):
    return int(output_value(driver, "frame-number"))


def press(driver, key):
    ActionChains(driver).send_keys(key).perform()


def requests_made(driver, page_url):
    """Every URL the browser asked for, apart from the page itself."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            url = message["params"]["request"]["url"]
            if url != page_url:
                urls.append(url)
    urls += driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
    return urls


def console_problems(driver):
    """Errors and warnings, less the one that this test's own canvas reads cause."""
    return [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")
            and "willReadFrequently" not in e["message"]]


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preview", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--background", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    chromium = find_program(["chromium", "chromium-browser"])
    chromedriver = find_program(["chromedriver"])
    if not chromium or not chromedriver:
        skip("chromium and chromium-driver are not installed")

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

    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
