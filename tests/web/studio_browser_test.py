"""The studio page in a real browser, opened from file://: the tables it
offers for download equal the native tool's for every bundled example and
both workloads, its include files equal vortapix-preview's, an error shows
on its line and clears when mended, hostile input gets the tool's own
message and leaves the page working, a reload keeps the work, and no request
leaves the page. Exits with status 77 (a skip for CTest) when Selenium,
Chromium or its driver is missing.

    studio_browser_test.py --page index.html --native EXE --preview EXE
                           --examples DIR --data DIR --work DIR
"""

import argparse
import base64
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import (Browser, check, console_problems, find_browser, finish,  # noqa: E402
                     requests_made, require_selenium)

require_selenium()
from selenium.webdriver.remote.file_detector import UselessFileDetector  # noqa: E402


def settle(driver, timeout=60):
    """Waits until no run waits or runs; the studio's state then."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        state = driver.execute_script(
            "const s = window.vortapixStudio;"
            "return s && !s.busy && s.run > 0 ? {run: s.run, result: s.result, tables: s.tables} : null")
        if state:
            return state
        time.sleep(0.05)
    raise RuntimeError("the studio did not finish its run")


def native(args, folder, seed, instructions, name="effect"):
    """The native tool's tables and message on `instructions` in `folder`."""
    with open(os.path.join(folder, name + ".txt"), "wb") as f:
        f.write(instructions)
    result = subprocess.run([args.native, "--seed", str(seed), name + ".txt", name + ".msc"],
                            cwd=folder, capture_output=True, timeout=60)
    tables = None
    if result.returncode == 0:
        with open(os.path.join(folder, name + ".msc"), "rb") as f:
            tables = f.read()
    message = result.stderr.decode("latin-1")
    at = message.find("ERROR:")
    return tables, message[at + 6:].strip() if at >= 0 else None


def page_text(driver, text):
    driver.execute_script("window.vortapixStudio.setText(arguments[0])", text)
    return settle(driver)


def check_examples_and_workloads(driver, args, folder):
    seed = 7
    driver.execute_script("window.vortapixStudio.setSeed(arguments[0])", seed)
    settle(driver)
    cases = [(name, None) for name in sorted(os.listdir(args.examples))
             if name.endswith(".txt") and name != "CMakeLists.txt"]
    cases += [(name, os.path.join(args.data, name)) for name in ("transcendental.txt", "boundary.txt")]
    for name, workload in cases:
        driver.execute_script("window.vortapixStudio.loadExample('explode.txt')")
        settle(driver)
        if workload:
            with open(workload, "rb") as f:
                text = f.read()
            state = page_text(driver, text.decode())
            base = "explode"
        else:
            driver.execute_script("window.vortapixStudio.loadExample(arguments[0])", name)
            state = settle(driver)
            with open(os.path.join(args.examples, name), "rb") as f:
                text = f.read()
            base = name[:-4]
        tables, _ = native(args, folder, seed, text, base)
        check(state["result"]["status"] == 0, "%s runs in the page" % name)
        check(tables is not None and state["tables"] is not None
              and base64.b64decode(state["tables"]) == tables,
              "%s: the page's tables equal the native tool's" % name)
    return base


def check_include_files(driver, args, folder):
    driver.execute_script("window.vortapixStudio.loadExample('swirl.txt')")
    settle(driver)
    shutil.copy(os.path.join(args.examples, "swirl.txt"), folder)
    native(args, folder, 7, open(os.path.join(args.examples, "swirl.txt"), "rb").read(), "swirl")
    for kind in ("h", "inc", "i"):
        picture = "swirl." + kind
        subprocess.run([args.preview, "--sets", "swirl.txt", "swirl.msc", picture], cwd=folder,
                       check=True, capture_output=True, timeout=60)
        with open(os.path.join(folder, picture), "rb") as f:
            expected = f.read()
        offered = driver.execute_async_script(
            "window.vortapixStudio.includeFile(arguments[0]).then(arguments[1])", kind)
        check(offered is not None and base64.b64decode(offered) == expected,
              "the page's %s equals vortapix-preview's" % picture)


def page_name(driver):
    return driver.execute_script("return document.getElementById('studio-name').value")


def gutter_class(driver, line):
    return driver.execute_script(
        "const n = document.getElementById('studio-lines').children[arguments[0] - 1];"
        "return n ? n.className : null", line)


def check_errors(driver, args, folder):
    good = page_text(driver, "10 ring.bmp <x;y>\n")["tables"]
    cases = [
        ("a syntax error on line 2", "10 ring.bmp <x;y>\n10 ring.bmp <x+*2;y>\n", 2),
        ("an unknown function", "10 ring.bmp <foo(x);y>\n", 1),
        ("a missing bitmap", "# first\n10 nothere.bmp <x;y>\n", 2),
        ("a bitmap that is not one", "10 broken.bmp <x;y>\n", 1),
        ("a NUL byte", "10 ring.bmp <x\0;y>\n", 1),
        ("too many points", "3000 ring.bmp <x;y>\n1000 logo.bmp <x;y>\n", 2),
        ("an instruction file of megabytes", "#" + "x" * (4 << 20) + "\n10 ring.bmp <x;y/0>\n", 0),
    ]
    for what, text, line in cases:
        state = page_text(driver, text)
        _, message = native(args, folder, 7, text.encode(), page_name(driver))
        check(state["result"]["status"] == 1 and state["result"]["error"] == message,
              "%s: the page says the tool's message %r, not %r" % (what, message,
                                                                 state["result"]["error"]))
        check(state["tables"] == good, "%s: the last good tables stay offered" % what)
        stale = driver.execute_script(
            "return document.getElementById('stage').classList.contains('stale')")
        check(stale, "%s: the tables shown are marked as not current" % what)
        if line and len(text) < 1000:
            check(gutter_class(driver, line) == "bad", "%s: marked on line %d" % (what, line))
    state = page_text(driver, "10 ring.bmp <x;y>\n10 ring.bmp <x*2;y>\n")
    check(state["result"]["status"] == 0 and gutter_class(driver, 2) == "",
          "the mended file runs and its line is no longer marked")
    check(not driver.find_element("id", "studio-error").is_displayed(), "the error box is gone")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--page", "--native", "--preview", "--examples", "--data", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("page", "native", "preview", "examples", "data", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.exists(args.page):
        print("SKIPPED: no studio page at", args.page)
        return 77
    chromium, chromedriver = find_browser()

    shutil.rmtree(args.work, ignore_errors=True)
    folder = os.path.join(args.work, "native")
    os.makedirs(folder)
    for name in os.listdir(args.examples):
        if name.endswith(".bmp"):
            shutil.copy(os.path.join(args.examples, name), folder)
    broken = os.path.join(folder, "broken.bmp")
    with open(broken, "wb") as f:
        f.write(b"BM" + bytes(range(256)) * 40)

    browser = Browser(chromium, chromedriver, os.path.join(args.work, "profile"))
    try:
        driver = browser.driver
        url = "file://" + os.path.abspath(args.page)
        driver.get(url)
        settle(driver)
        check_examples_and_workloads(driver, args, folder)
        check_include_files(driver, args, folder)
        # The browser runs on this machine: the file's own name, not an upload.
        driver.file_detector = UselessFileDetector()
        driver.find_element("id", "studio-open").send_keys(broken)
        settle(driver)
        check_errors(driver, args, folder)

        # A bitmap of megabytes, too large for the browser's storage: the
        # tool's message, and the typing is still kept.
        huge = os.path.join(folder, "huge.bmp")
        with open(huge, "wb") as f:
            f.write(b"BM" + bytes(6 << 20))
        driver.find_element("id", "studio-open").send_keys(huge)
        settle(driver)
        text = "10 huge.bmp <x;y>\n"
        state = page_text(driver, text)
        _, message = native(args, folder, 7, text.encode(), page_name(driver))
        check(state["result"]["error"] == message,
              "a huge bitmap gets the tool's message: %r" % state["result"]["error"])
        check("huge.bmp" in driver.find_element("id", "studio-state").text,
              "the page says the huge bitmap is not kept")
        driver.execute_script("document.querySelector('#studio-bitmap-list li:last-child button').click()")
        settle(driver)

        # A reload keeps the text, the seed and the bitmaps.
        text = "# kept\n20 broken.bmp <x;y>\n5 ring.bmp <x;y>\n"
        page_text(driver, text)
        driver.refresh()
        state = settle(driver)
        kept = driver.execute_script(
            "return [document.getElementById('studio-text').value,"
            " document.getElementById('studio-seed').value]")
        check(kept == [text, "7"], "a reload keeps the work: %r" % kept)
        _, message = native(args, folder, 7, text.encode(), page_name(driver))
        check(state["result"]["error"] == message, "a reload keeps the bitmaps")

        check(requests_made(driver, url) == [], "no request leaves the page: %s" %
              requests_made(driver, url))
        problems = console_problems(driver)
        check(problems == [], "no console errors: %s" % problems)
    finally:
        browser.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
