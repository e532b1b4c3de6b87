"""The studio's exports and its budget in headless Chromium, on the page
opened from file://. From real clicks: the animated GIF is
vortapix-preview's for the same tables and sets, byte for byte, the frame on
the screen as PNG shows the preview's --frame PNG pixel for pixel, and the
HTML player is the preview's byte for byte. The budget tells what the run
costs the reference effects, from the one file of their benchmarks' figures.
Exits with status 77 (a skip for CTest) when
Selenium, Chromium, its driver or ImageMagick is missing.

    studio_tools_browser_test.py --page index.html --preview EXE
                                 --examples DIR --work DIR
"""

import argparse
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import (Browser, check, console_problems, find_browser, finish,  # noqa: E402
                     require_selenium, skip)

require_selenium()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


def settle(driver, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if driver.execute_script(
                "const s = window.vortapixStudio; return s && !s.busy && s.run > 0"):
            return
        time.sleep(0.05)
    raise RuntimeError("the studio did not finish its run")


def allow_downloads(driver, folder):
    """The browser saves what the page offers into `folder`."""
    executor = driver.command_executor
    route = ("POST", "/session/$sessionId/goog/cdp/execute")
    if hasattr(executor, "add_command"):  # newer Selenium
        executor.add_command("cdp", *route)
    else:
        executor._commands["cdp"] = route
    driver.execute("cdp", {"cmd": "Browser.setDownloadBehavior",
                           "params": {"behavior": "allow", "downloadPath": folder}})


def click_and_download(driver, button, folder, name, timeout=60):
    """The file of `name` that a click on `button` saves."""
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    ActionChains(driver).move_to_element(button).click().perform()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            with open(path, "rb") as f:
                data = f.read()
            if data:
                return data
        time.sleep(0.1)
    state = driver.find_element("id", "studio-state").text
    raise RuntimeError("no %s was saved (the page says %r)" % (name, state))


def composed_frames(path):
    """Each frame of a picture as a viewer composes it, as RGB bytes, and
    each frame's delay, rectangle and disposal, as ImageMagick reads them."""
    convert = shutil.which("convert-im6.q16") or shutil.which("convert")
    identify = shutil.which("identify-im6.q16") or shutil.which("identify")
    if not convert or not identify:
        skip("ImageMagick (convert, identify) is not installed")
    layout = subprocess.run([identify, "-format", "%T %wx%h%X%Y %D\n", path], capture_output=True,
                            check=True).stdout.decode()
    pixels = subprocess.run([convert, path, "-coalesce", "-depth", "8", "rgb:-"],
                            capture_output=True, check=True).stdout
    return layout, pixels


def same_pictures(page_file, preview_file, what):
    page_layout, page_pixels = composed_frames(page_file)
    preview_layout, preview_pixels = composed_frames(preview_file)
    check(page_layout == preview_layout, "%s: the frames' delays, rectangles and disposal are the "
          "preview's:\n%s\nagainst\n%s" % (what, page_layout[:300], preview_layout[:300]))
    check(len(page_pixels) == len(preview_pixels) and page_pixels == preview_pixels,
          "%s: the composed frames are the preview's, pixel for pixel" % what)


def busiest_frame(tables, used, frames):
    """The most of the first `used` entries on the screen in frames 0 to
    frames - 1, as the effects draw them."""
    def entry(table, k, signed):
        return struct.unpack_from("<h" if signed else "<H", tables, 2 * (table * 4000 + k))[0]
    points = [(entry(0, k, False), entry(1, k, True), entry(2, k, False), entry(3, k, True))
              for k in range(used)]
    return max(sum(1 for x, dx, y, dy in points
                   if 0 <= (x + t * dx) // 128 < 320 and 0 <= (y + t * dy) // 128 < 200)
               for t in range(frames))


def check_budget(driver, args, tables, used):
    """The page tells what its run costs each target of the one file of the
    benchmarks' figures: the busiest frame's points at the cycles a point."""
    with open(os.path.join(args.examples, "effects", "target_costs.json")) as f:
        targets = json.load(f)["targets"]
    frames = driver.execute_script("return window.vortapixPlayer.pictures().frames")
    points = busiest_frame(tables, used, frames)
    lines = driver.find_element("id", "studio-budget").text.split("\n")
    check(len(lines) == 1 + len(targets) and "has %d points on the screen" % points in lines[0],
          "the budget names the busiest frame's %d points: %r" % (points, lines[:1]))
    for target, line in zip(targets, lines[1:]):
        many = target.get("many")
        figures = many if many and points >= many["from"] else target
        cycles = round(figures["frameCycles"] + points * figures["pointCycles"])
        check(line.startswith(target["effect"]) and "{:,} cycles".format(cycles) in line,
              "%s costs %d cycles: %r" % (target["effect"], cycles, line))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--page", "--preview", "--examples", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("page", "preview", "examples", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.exists(args.page):
        skip("no studio page at " + args.page)
    chromium, chromedriver = find_browser()
    shutil.rmtree(args.work, ignore_errors=True)
    downloads = os.path.join(args.work, "downloads")
    folder = os.path.join(args.work, "preview")
    os.makedirs(downloads)
    os.makedirs(folder)

    browser = Browser(chromium, chromedriver, os.path.join(args.work, "profile"))
    try:
        driver = browser.driver
        allow_downloads(driver, downloads)
        driver.get("file://" + args.page)
        settle(driver)
        # The bundled example that the page opens with, and its tables.
        name, text, tables = driver.execute_script(
            "const s = window.vortapixStudio;"
            "return [document.getElementById('studio-name').value, s.text, s.tables]")
        with open(os.path.join(folder, name + ".txt"), "w") as f:
            f.write(text)
        with open(os.path.join(folder, name + ".msc"), "wb") as f:
            f.write(base64.b64decode(tables))
        for bitmap in os.listdir(args.examples):
            if bitmap.endswith(".bmp"):
                shutil.copy(os.path.join(args.examples, bitmap), folder)

        # Two frames on, with the arrow key outside the editor.
        ActionChains(driver).move_to_element(driver.find_element("id", "screen")).click() \
            .send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT).perform()
        frame = driver.execute_script("return window.vortapixPlayer.frame")
        check(frame == 2, "the arrow keys step the player to frame 2: %r" % frame)

        def preview(*options):
            subprocess.run([args.preview, "--sets", name + ".txt", *options], cwd=folder,
                           check=True, capture_output=True, timeout=120)

        buttons = {kind: driver.find_element("css selector", '[data-export="%s"]' % kind)
                   for kind in ("gif", "png", "html")}
        gif = click_and_download(driver, buttons["gif"], downloads, name + ".gif")
        preview(name + ".msc", "preview.gif")
        with open(os.path.join(folder, "preview.gif"), "rb") as f:
            preview_gif = f.read()
        check(gif == preview_gif, "the GIF is the preview's, byte for byte")
        if gif != preview_gif:
            page_gif = os.path.join(folder, "page.gif")
            with open(page_gif, "wb") as f:
                f.write(gif)
            same_pictures(page_gif, os.path.join(folder, "preview.gif"), "the GIF")

        png = click_and_download(driver, buttons["png"], downloads, "%s-%d.png" % (name, frame))
        preview("--frame", str(frame), name + ".msc", "preview.png")
        page_png = os.path.join(folder, "page.png")
        with open(page_png, "wb") as f:
            f.write(png)
        same_pictures(page_png, os.path.join(folder, "preview.png"), "the frame's PNG")

        player = click_and_download(driver, buttons["html"], downloads, name + ".html")
        preview(name + ".msc", "preview.html")
        with open(os.path.join(folder, "preview.html"), "rb") as f:
            check(player == f.read(), "the player page is the preview's, byte for byte")

        # The example's one set: 1200 points.
        check_budget(driver, args, base64.b64decode(tables), 1200)

        problems = console_problems(driver)
        check(problems == [], "no console errors: %s" % problems)
    finally:
        browser.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
