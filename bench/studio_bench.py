"""The studio page's loop from a key pressed to the new frame drawn, in
headless Chromium opened from file://, with real key events: the
transcendental workload of 3999 points is in the editor, and its first
expression's "sin(x/30)" is edited key by key (Backspace takes the 0 away,
a digit puts another in), each key a change of the tables. For each key the
time from its keydown event (the event's own time stamp) to the player's
new frame put on its canvas is read in the page: the wait for the next
animation frame, the tool's run, the player's data, the draw. Prints the
median, the 90th percentile and the extremes, and the sizes of the tool in
the page (the wasm and the scripts, each gzipped at level 9) and of the
whole page.

    /usr/bin/python3 bench/studio_bench.py [web-build-dir] [--keys N]

(default web-build-dir: build/web, made by cmake --workflow --preset web;
Debian's python3-selenium, chromium and chromium-driver).
"""

import argparse
import gzip
import os
import re
import statistics
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "support"))
import browser as harness  # noqa: E402  (starts the browser by address)

harness.require_selenium()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# Each keydown's time, on the clock of the player's drawnAt.
LISTEN = ("window.benchKeyAt = 0; window.addEventListener('keydown',"
          " (e) => { window.benchKeyAt = performance.timeOrigin + e.timeStamp; }, true);")


def gzipped_bytes(data):
    return len(gzip.compress(data, 9))


def gzipped(path):
    with open(path, "rb") as f:
        return gzipped_bytes(f.read())


def settled(driver, before, timeout=30):
    """The new run's [status, key to frame in ms] once the page has shown it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        state = driver.execute_script(
            "const s = window.vortapixStudio;"
            "return s.busy || s.run === arguments[0] ? null"
            " : [s.result.status, s.drawnAt - window.benchKeyAt, s.runTime]", before)
        if state:
            return state
        time.sleep(0.005)
    raise RuntimeError("the studio did not finish its run")


def press(driver, key):
    before = driver.execute_script("return window.vortapixStudio.run")
    ActionChains(driver).send_keys(key).perform()
    status, took, run = settled(driver, before)
    if status != 0:
        raise RuntimeError("the workload failed in the page")
    return took, run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build", "web"))
    parser.add_argument("--keys", type=int, default=60)
    args = parser.parse_args()
    page = os.path.join(os.path.abspath(args.build), "index.html")
    with open(os.path.join(root, "tests", "web", "data", "transcendental.txt")) as f:
        workload = f.read()
    line = next(i for i, text in enumerate(workload.split("\n")) if "sin(x/30)" in text)
    column = workload.split("\n")[line].index("sin(x/30)") + len("sin(x/30")

    chromium, chromedriver = harness.find_browser()
    with tempfile.TemporaryDirectory() as work:
        browser = harness.Browser(chromium, chromedriver, os.path.join(work, "profile"))
        try:
            driver = browser.driver
            driver.get("file://" + page)
            while driver.execute_script("return window.vortapixStudio.busy"):
                time.sleep(0.01)
            driver.execute_script("window.vortapixStudio.setText(arguments[0])", workload)
            driver.execute_script(LISTEN)
            driver.find_element("css selector", "#studio-editor .cm-content").click()
            moves = ActionChains(driver)
            moves.key_down(Keys.CONTROL).send_keys(Keys.HOME).key_up(Keys.CONTROL)
            for _ in range(line):
                moves.send_keys(Keys.ARROW_DOWN)
            moves.send_keys(Keys.HOME)
            for _ in range(column):
                moves.send_keys(Keys.ARROW_RIGHT)
            moves.perform()
            time.sleep(0.2)
            times = []
            runs = []
            for k in range(args.keys + 4):
                key = Keys.BACKSPACE if k % 2 == 0 else str(1 + k // 2 % 9)
                took, run = press(driver, key)
                if k >= 4:  # the first keys warm the page up
                    times.append(took)
                    runs.append(run)
            text = driver.execute_script("return window.vortapixStudio.text")
            if not re.search(r"sin\(x/3\d\)", text):
                raise RuntimeError("the keys did not edit the expression")
        finally:
            browser.close()

    times.sort()
    print("key pressed to new frame drawn, 3999 points, %d keys (real key events):" % len(times))
    print("  median %.1f ms, 90th percentile %.1f ms, fastest %.1f ms, slowest %.1f ms"
          % (statistics.median(times), times[int(len(times) * 0.9) - 1], times[0], times[-1]))
    print("  of which the run, from its start at the next frame to the new frame drawn: median %.1f ms"
          % statistics.median(runs))
    wasm = gzipped(os.path.join(args.build, "vortapix_studio.wasm"))
    glue = gzipped(os.path.join(args.build, "vortapix_studio.js"))
    editor = gzipped(os.path.join(args.build, "src", "web", "studio_editor.js"))
    scripts = sum(gzipped(os.path.join(root, "src", "page", name))
                  for name in ("player.js", "run_view.js", "wasm_runner.js", "studio.js"))
    print("the tool in the page, gzipped -9: wasm %d bytes and its script %d bytes: %d bytes"
          % (wasm, glue, wasm + glue))
    print("with the editor (%d bytes) and the page's own scripts (%d bytes): %d bytes in all"
          % (editor, scripts, wasm + glue + editor + scripts))
    print("the whole page (with the bundled examples, the wasm in base64), gzipped -9: %d bytes"
          % gzipped(page))
    return 0


if __name__ == "__main__":
    sys.exit(main())
