"""The live preview's loop from save to screen: the time from an instruction
file's save (written to a new file and renamed over the old one, as most
editors do) to the page having drawn the new run's tables, in headless
Chromium. Both ends are read on the wall clock: the save before the rename,
the draw as the page records it once the canvas holds the new frame.
Prints the median, the 90th percentile and the extremes over the saves.

    /usr/bin/python3 bench/live_preview_bench.py [build-dir] [--saves N] [--points N]

(default build-dir: build/default; Debian's python3-selenium, chromium and
chromium-driver).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "support"))
import browser as harness  # noqa: E402  (starts the browser by address)


def effect(points, variant):
    # Two sets, the second's expression changed on every save, as an edit is.
    half = points // 2
    return ("%d ring.bmp <x/40;y/40>\n%d logo.bmp <x/%d;y/30>\n" %
            (half, points - half, 20 + variant % 50))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build", "default"))
    parser.add_argument("--saves", type=int, default=60)
    parser.add_argument("--points", type=int, default=1200)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)  # the preview runs in a scratch folder

    chromium = harness.find_program(["chromium", "chromium-browser"])
    chromedriver = harness.find_program(["chromedriver"])
    if not chromium or not chromedriver:
        sys.exit("needs chromium and chromium-driver")
    work = tempfile.mkdtemp(prefix="live-bench-")
    try:
        for bitmap in ("ring.bmp", "logo.bmp"):
            shutil.copy(os.path.join(root, "examples", bitmap), work)
        instructions = os.path.join(work, "effect.txt")
        with open(instructions, "w") as f:
            f.write(effect(args.points, 0))
        preview = subprocess.Popen(
            [os.path.join(args.build, "vortapix-preview"), "--watch", "effect.txt", "effect.msc"],
            cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        url = preview.stdout.readline().strip()
        browser = harness.Browser(chromium, chromedriver, os.path.join(work, "profile"))
        driver = browser.driver
        latencies = []
        try:
            driver.get(url)
            time.sleep(0.5)
            for i in range(1, args.saves + 1):
                before = driver.execute_script("return window.vortapixLive.version")
                with open(instructions + ".new", "w") as f:
                    f.write(effect(args.points, i))
                saved = time.time() * 1000
                os.replace(instructions + ".new", instructions)
                deadline = time.monotonic() + 10
                while (driver.execute_script("return window.vortapixLive.version") <= before
                       and time.monotonic() < deadline):
                    time.sleep(0.002)
                latencies.append(driver.execute_script("return window.vortapixLive.drawnAt") -
                                 saved)
                time.sleep(0.1)  # apart by more than the preview takes together
        finally:
            browser.close()
            preview.terminate()
            preview.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    latencies.sort()
    print("save to drawn frame, %d points, %d saves: median %.1f ms, 90%% %.1f ms, "
          "min %.1f ms, max %.1f ms" %
          (args.points, len(latencies), statistics.median(latencies),
           latencies[int(len(latencies) * 0.9) - 1], latencies[0], latencies[-1]))


if __name__ == "__main__":
    main()
