"""The DOS effect in the studio page, in headless Chromium from file://: a
bundled example chosen from the list, the DOS effect button clicked, the
cycles typed, Play clicked (the emulated screen shows points), the frame
typed, Measure clicked (PLAY B gives frames a second), Compare clicked; the effect's FRAME.BIN, made by
PLAY.COM on the emulated PC, must be identical to the preview's frame, and
hold as many points as the native vortapix-preview draws in that frame of
the page's tables. No request may leave the page and its frame, and the
console stays clean. Exits with status 77 (a skip for CTest) when the pages,
Selenium, Chromium or its driver are missing.

    dos_page_browser_test.py --page index.html --preview EXE --work DIR
"""

import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import (Browser, check, console_problems, find_browser, finish,  # noqa: E402
                     requests_made, require_selenium, skip)

require_selenium()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

EXAMPLE = "explode.txt"
CYCLES = 20000
FRAME = 60


# The pixels that are not black on the DOS page's screen while it shows
# mode 13h (320x200, which DOSBox hands over doubled), else 0.
LIT_PIXELS = """
const canvas = document.getElementById('dos-screen');
if (canvas.width !== 640 || canvas.height !== 400) return 0;
const rgba = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
let lit = 0;
for (let i = 0; i < rgba.length; i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 0;
return lit;
"""


def wait_for(what, condition, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


def studio_tables(driver):
    """The tables of the studio's last run, once no run waits or runs."""
    return wait_for("the studio's run", lambda: driver.execute_script(
        "const s = window.vortapixStudio;"
        "return s && !s.busy && s.run > 0 && s.tables ? s.tables : null"))


def type_into(driver, element, text):
    ActionChains(driver).click(element).key_down(Keys.CONTROL).send_keys("a") \
        .key_up(Keys.CONTROL).send_keys(Keys.DELETE).send_keys(text).perform()


def points_in_native_frame(preview, tables, frame, work):
    table_file = os.path.join(work, "page.msc")
    frame_file = os.path.join(work, "frame.bin")
    with open(table_file, "wb") as f:
        f.write(tables)
    subprocess.run([preview, "--frame", str(frame), table_file, frame_file], check=True,
                   capture_output=True, timeout=60)
    with open(frame_file, "rb") as f:
        return sum(1 for value in f.read() if value)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--page", "--preview", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    dos_page = os.path.join(os.path.dirname(page), "dos.html")
    if not os.path.exists(page) or not os.path.exists(dos_page):
        skip("no studio page or no DOS effect page beside " + page)
    chromium, chromedriver = find_browser()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    browser = Browser(chromium, chromedriver, os.path.join(args.work, "profile"))
    try:
        driver = browser.driver
        driver.set_window_size(1920, 1080)  # room for the DOS effect beside the preview
        url = "file://" + page
        driver.get(url)
        studio_tables(driver)
        Select(driver.find_element("id", "studio-example")).select_by_value(EXAMPLE)
        wait_for("the example's text", lambda: driver.execute_script(
            "return window.vortapixStudio.run > 1"))
        tables = base64.b64decode(studio_tables(driver))

        ActionChains(driver).click(driver.find_element("id", "studio-dos")).perform()
        frame = wait_for("the DOS effect's frame", lambda: driver.find_elements(
            "css selector", "#studio-dos-effect iframe"))[0]
        ActionChains(driver).scroll_to_element(frame).perform()
        driver.switch_to.frame(frame)
        wait_for("the DOS page", lambda: driver.find_elements("id", "dos-play"))
        type_into(driver, driver.find_element("id", "dos-cycles"), str(CYCLES))
        # Play: the emulated PC's screen in mode 13h, with points on it.
        ActionChains(driver).click(driver.find_element("id", "dos-play")).perform()
        wait_for("the effect playing", lambda: driver.execute_script(LIT_PIXELS) > 0)
        type_into(driver, driver.find_element("id", "dos-frame"), str(FRAME))
        # Measure: PLAY B's frames a second over those frames at the cycles.
        ActionChains(driver).click(driver.find_element("id", "dos-measure")).perform()
        measured = wait_for("the measure", lambda: re.search(
            r"(\d+\.\d) frames a second$", driver.find_element("id", "dos-state").text))
        print("the DOS page says:", measured.string)
        check(float(measured.group(1)) > 0, "PLAY B measures frames a second")
        ActionChains(driver).click(driver.find_element("id", "dos-compare")).perform()
        running = "PLAY %d at" % FRAME
        said = wait_for("the comparison", lambda: (lambda text: not text.startswith(running)
                                                   and text)(driver.find_element("id", "dos-state").text),
                        timeout=120)
        print("the DOS page says:", said)
        drawn = re.match(r"frame %d: identical \((\d+) pixels drawn\)$" % FRAME, said)
        check(drawn, "the effect's frame %d is the preview's: %s" % (FRAME, said))
        if drawn:
            expected = points_in_native_frame(args.preview, tables, FRAME, args.work)
            check(expected > 0 and int(drawn.group(1)) == expected,
                  "the effect drew %s pixels, the native preview %d" % (drawn.group(1), expected))
        driver.switch_to.default_content()
        check(driver.execute_script("return window.vortapixPlayer.frame") == FRAME,
              "the player beside it shows frame %d" % FRAME)
        driver.save_screenshot(os.path.join(args.work, "studio.png"))  # to look at
        others = [u for u in requests_made(driver, url) if u != "file://" + dos_page]
        check(others == [], "no request leaves the pages: %s" % others)
        problems = console_problems(driver)
        check(problems == [], "no console errors: %s" % problems)
    finally:
        browser.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
