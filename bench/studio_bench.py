"""The studio page's loop from edit to screen, in headless Chromium opened
from file://: the transcendental workload of 3999 points is edited again
and again (one constant of its first expression changed, as a user types),
and for each edit the page's own measure is read, from the start of the run
(the end of the quarter second of quiet typing that the page waits for) to
the new frame drawn: the tool's run, the player's data, the draw. Prints the
median, the 90th percentile and the extremes, and the sizes of the tool in
the page (the wasm and the scripts, each gzipped at level 9).

    /usr/bin/python3 bench/studio_bench.py [web-build-dir] [--edits N]

(default web-build-dir: build/web, made by cmake --workflow --preset web;
Debian's python3-selenium, chromium and chromium-driver).
"""

import argparse
import gzip
import os
import statistics
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "support"))
import browser as harness  # noqa: E402  (starts the browser by address)


def gzipped(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build", "web"))
    parser.add_argument("--edits", type=int, default=40)
    args = parser.parse_args()
    page = os.path.join(os.path.abspath(args.build), "index.html")
    with open(os.path.join(root, "tests", "web", "data", "transcendental.txt")) as f:
        workload = f.read()

    chromium = harness.find_program(["chromium", "chromium-browser", "google-chrome"])
    chromedriver = harness.find_program(["chromedriver", "chromium.chromedriver"])
    with tempfile.TemporaryDirectory() as work:
        browser = harness.Browser(chromium, chromedriver, os.path.join(work, "profile"))
        try:
            driver = browser.driver
            driver.get("file://" + page)
            times = []
            for edit in range(args.edits + 2):
                text = workload.replace("sin(x/30)", "sin(x/%d)" % (30 + edit % 7), 1)
                before = driver.execute_script("return window.vortapixStudio.run")
                driver.execute_script("window.vortapixStudio.setText(arguments[0])", text)
                deadline = time.monotonic() + 30
                while driver.execute_script(
                        "const s = window.vortapixStudio; return s.busy || s.run === arguments[0]",
                        before):
                    if time.monotonic() > deadline:
                        raise RuntimeError("the studio did not finish its run")
                    time.sleep(0.01)
                state = driver.execute_script(
                    "const s = window.vortapixStudio; return [s.runTime, s.result.status, s.runDelay]")
                if state[1] != 0:
                    raise RuntimeError("the workload failed in the page")
                if edit >= 2:  # the first runs warm the page up
                    times.append(state[0])
            delay = state[2]
        finally:
            browser.close()

    times.sort()
    print("edit to new frame, 3999 points, %d edits (after the page's %d ms wait for quiet typing):"
          % (len(times), delay))
    print("  median %.1f ms, 90th percentile %.1f ms, fastest %.1f ms, slowest %.1f ms"
          % (statistics.median(times), times[int(len(times) * 0.9) - 1], times[0], times[-1]))
    wasm = gzipped(os.path.join(args.build, "vortapix_studio.wasm"))
    glue = gzipped(os.path.join(args.build, "vortapix_studio.js"))
    scripts = sum(gzipped(os.path.join(root, "src", "page", name)) for name in ("player.js", "run_view.js", "wasm_runner.js", "studio.js"))
    print("the tool in the page, gzipped -9: wasm %d bytes, its script %d bytes, the page's scripts %d bytes:"
          " %d bytes in all" % (wasm, glue, scripts, wasm + glue + scripts))
    print("the whole page (with the bundled examples, the wasm in base64), gzipped -9: %d bytes"
          % gzipped(page))
    return 0


if __name__ == "__main__":
    sys.exit(main())
