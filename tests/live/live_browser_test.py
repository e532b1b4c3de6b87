"""The live preview in a real browser: vortapix-preview --watch on a scratch
folder, its page in headless Chromium. Edits the instruction file the ways
editors save (a new file renamed over it, and a rewrite in place) and checks
that the page draws the new tables pixel for pixel as the preview renders
them, at the frame it was on; that an error shows with its line while the
last good frame stays, marked as not current; and that fixing it clears it.
Exits with status 77 (a skip for CTest) when Selenium, Chromium or its
driver is missing.

    live_browser_test.py --preview EXE --dump EXE --bitmap BMP --work DIR
"""

import argparse
import http.server
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import browser as harness  # noqa: E402
from browser import check  # noqa: E402

harness.require_selenium()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

FRAMES = 30
LOOK = ["--frames", str(FRAMES), "-p", "ffcc00", "-b", "203050"]


def effect(count, x="x/10", y="y/10"):
    return ("# a ring that flies apart\n"
            "\n"
            "%d ring.bmp <%s;%s>\n"
            "25 ring.bmp <0;-1>\n" % (count, x, y))


def save_by_rename(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


def save_in_place(path, text):
    with open(path, "r+") as f:
        f.truncate(0)
        f.write(text)


def wait_for(driver, script, what, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.02)
    check(False, "timed out waiting for " + what)
    return None


def live_version(driver):
    return driver.execute_script("return window.vortapixLive ? window.vortapixLive.version : -1")


def wait_for_update(driver, after, what):
    return wait_for(driver, "return window.vortapixLive.version > %d" % after, what)


def Preview(exe, work, *args):
    """The live preview with this test's look of the player."""
    return harness.Preview(exe, work, *LOOK, *args)


# A page of another origin that tries every way a page can reach the live
# server: requests that need a preflight (the old header, a guessed token),
# requests that need none (a no-cors POST, a GET, a form's POST), and reading
# the page for its token.
HOSTILE_PAGE = """<!DOCTYPE html>
<html><body>
<iframe name="sink"></iframe>
<form id="form" method="post" target="sink" action="%(target)s/new-seed"></form>
<script>
const target = "%(target)s";
const results = {};
async function attempt(name, request) {
  try {
    const response = await request();
    results[name] = response.type + " " + response.status;
  } catch (error) {
    results[name] = "refused";
  }
}
(async () => {
  await attempt("preflighted POST", () => fetch(target + "/new-seed",
      {method: "POST", headers: {"X-Vortapix-Token": "0123456789abcdef0123456789abcdef"}}));
  await attempt("the old header", () => fetch(target + "/new-seed",
      {headers: {"X-Vortapix-Request": "new-seed"}}));
  await attempt("no-cors POST", () => fetch(target + "/new-seed",
      {method: "POST", mode: "no-cors", body: "seed"}));
  await attempt("no-cors GET", () => fetch(target + "/new-seed", {mode: "no-cors"}));
  await attempt("reading the page", () => fetch(target + "/"));
  document.getElementById("form").submit();
  setTimeout(() => { window.results = results; }, 500);
})();
</script>
</body></html>
"""


def serve_hostile_page(target):
    """Serves HOSTILE_PAGE on another port of 127.0.0.1: another origin."""
    page = (HOSTILE_PAGE % {"target": target}).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def check_another_origin(driver, preview, tables_file):
    """Nothing that a page of another origin does changes the seed or the
    tables on the disk."""
    seed = driver.find_element(By.ID, "studio-seed").get_attribute("value")
    version = live_version(driver)
    with open(tables_file, "rb") as f:
        tables = f.read()
    written = os.stat(tables_file).st_mtime_ns
    server = serve_hostile_page(preview.url.rstrip("/"))
    try:
        driver.get("http://127.0.0.1:%d/" % server.server_address[1])
        results = wait_for(driver, "return window.results", "the other origin's attempts")
    finally:
        server.shutdown()
        server.server_close()
    results = results or {}
    for name in ("preflighted POST", "the old header", "reading the page"):
        check(results.get(name) == "refused",
              "another origin: the browser refuses the %s (%r)" % (name, results.get(name)))
    print("another origin's attempts: %s" % results)
    time.sleep(1)  # a run that a request started would be over by now
    driver.get(preview.url)
    wait_for(driver, "return window.vortapixLive && window.vortapixLive.version >= 1",
             "the page again")
    check(driver.find_element(By.ID, "studio-seed").get_attribute("value") == seed,
          "another origin: the seed stays %s" % seed)
    check(live_version(driver) == version, "another origin: no run was started")
    with open(tables_file, "rb") as f:
        check(f.read() == tables and os.stat(tables_file).st_mtime_ns == written,
              "another origin: the tables on the disk are untouched")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preview", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--bitmap", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    chromium, chromedriver = harness.find_browser()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "effect")
    os.makedirs(folder)
    shutil.copy(args.bitmap, os.path.join(folder, "ring.bmp"))
    instructions = os.path.join(folder, "effect.txt")
    with open(instructions, "w") as f:
        f.write(effect(40))

    def rendered(frame):
        """Frame `frame` of the preview's own GIF of the table file the run wrote."""
        gif = os.path.join(work, "expected.gif")
        subprocess.run([args.preview, *LOOK, "--scale", "1", "--sets", instructions,
                        os.path.join(folder, "effect.msc"), gif], check=True,
                       stdout=subprocess.DEVNULL)
        ppm = os.path.join(work, "expected.ppm")
        subprocess.run([args.dump, gif, str(frame), ppm], check=True)
        return harness.read_ppm(ppm)

    def page_matches(driver, frame, what):
        problem = harness.differences(harness.screen_pixels(driver), rendered(frame))
        check(problem is None, "%s: the page differs from the preview's frame %d: %s" %
              (what, frame, problem))

    preview = Preview(args.preview, folder, "effect.txt", "effect.msc")
    browser = harness.Browser(chromium, chromedriver, os.path.join(work, "profile"))
    driver = browser.driver
    try:
        driver.get(preview.url)
        wait_for(driver, "return window.vortapixLive && window.vortapixLive.version >= 1",
                 "the first run")
        wait_for(driver, "return document.getElementById('studio-connection').textContent"
                 ".startsWith('following')", "the update stream")
        frame = 7
        driver.execute_script("window.vortapixPlayer.show(arguments[0])", frame)
        page_matches(driver, frame, "the first run")
        editor = driver.find_element(By.ID, "studio-text")
        check(editor.get_property("value") == effect(40) and editor.get_property("readOnly"),
              "the studio's editor shows the file on the disk, read-only: %r"
              % editor.get_property("value"))
        check(not driver.find_element(By.ID, "studio-open").is_displayed()
              and not driver.find_element(By.ID, "studio-downloads").is_displayed(),
              "the live preview opens no bitmaps and offers no downloads of its own")

        for count, save in ((90, save_by_rename), (140, save_in_place)):
            how = save.__name__.replace("_", " ")
            before = live_version(driver)
            save(instructions, effect(count))
            wait_for_update(driver, before, "the page to follow a " + how)
            wait_for(driver, "return window.vortapixPlayer && document.getElementById("
                     "'point-count').value === '%d'" % (count + 25), "%d points" % (count + 25))
            check(driver.execute_script("return window.vortapixPlayer.frame") == frame,
                  "the page stays at frame %d after a %s" % (frame, how))
            page_matches(driver, frame, "after a " + how)

        # Playing goes on across an update.
        driver.execute_script("document.getElementById('play').click()")
        before = live_version(driver)
        save_by_rename(instructions, effect(60))
        wait_for_update(driver, before, "an update while playing")
        check(driver.execute_script("return window.vortapixPlayer.playing"),
              "the page keeps playing across an update")
        driver.execute_script("document.getElementById('play').click()")
        driver.execute_script("window.vortapixPlayer.show(arguments[0])", frame)
        last_good = harness.screen_pixels(driver)

        # An expression that fails: the error names its line, the last good
        # frame stays and is marked as not current.
        before = live_version(driver)
        save_by_rename(instructions, effect(60, x="x/0"))
        wait_for_update(driver, before, "the failing run")
        error = driver.execute_script("return window.vortapixLive.error")
        check(error is not None and error["line"] == 3 and "Divide by zero" in error["text"],
              "the error is shown with its line: %r" % error)
        # "<x/0": the 0 that the evaluator names.
        check(error is not None and (error["from"], error["to"]) == (15, 16),
              "the error names its place in the line: %r" % error)
        shown = driver.find_element(By.CSS_SELECTOR, "#studio-messages .run-error .run-text")
        check(shown.is_displayed() and shown.text.startswith("Improper X component in x/0\n"),
              "the page shows the error in the tool's words: %r" % shown.text)
        marked = driver.execute_script(
            "return [...document.querySelectorAll('#studio-lines .bad')].map(e => e.textContent)")
        check(marked == ["3"], "the error marks its line in the editor: %r" % marked)
        check(harness.screen_pixels(driver) == last_good, "the last good frame stays drawn")
        check("stale" in driver.find_element(By.ID, "stage").get_attribute("class"),
              "the frame is marked as not current")

        # Fixed: the error goes and the frame is current again.
        before = live_version(driver)
        save_in_place(instructions, effect(60, x="x/20"))
        wait_for_update(driver, before, "the fixed run")
        check(driver.execute_script("return window.vortapixLive.error") is None,
              "the error clears once the file works")
        check(not driver.find_element(By.ID, "studio-messages").is_displayed(),
              "the messages' panel is gone")
        check("stale" not in driver.find_element(By.ID, "stage").get_attribute("class"),
              "the frame is current again")
        page_matches(driver, frame, "after the fix")

        # A note is shown once, in the tool's words, which name its line.
        before = live_version(driver)
        save_in_place(instructions, effect(60, x="x/20") + "7ring.bmp <0;1>\n")
        wait_for_update(driver, before, "the run with a note")
        notes = driver.execute_script(
            "return [...document.querySelectorAll('#studio-messages .run-note .run-text')]"
            ".map(e => e.textContent)")
        check(notes == ["line 5: the count is read as 7 and the bitmap name as ring.bmp"],
              "the note reads as the tool's: %r" % notes)
        before = live_version(driver)
        save_in_place(instructions, effect(60, x="x/20"))
        wait_for_update(driver, before, "the run without the note")

        # The legend lists the sets as they are now; hovering a point of the
        # second set names it and its line.
        legend = driver.find_element(By.ID, "legend").text
        check("ring.bmp" in legend and "x/20" in legend and "60 to 84" in legend,
              "the legend lists the sets: %r" % legend)
        with open(os.path.join(folder, "effect.msc"), "rb") as f:
            tables = f.read()
        entry = 70
        column = struct.unpack_from("<H", tables, 2 * entry)[0] // harness.SUBPIXELS
        row = struct.unpack_from("<H", tables, 16000 + 2 * entry)[0] // harness.SUBPIXELS
        driver.execute_script("window.vortapixPlayer.show(0)")
        scale = driver.execute_script("return window.vortapixPlayer.scale")
        canvas = driver.find_element(By.ID, "screen")
        # The editor stands beside or above the player: the screen is
        # brought into view before it is hovered.
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
        ActionChains(driver).move_to_element_with_offset(
            canvas, int((column + 0.5) * scale - canvas.size["width"] / 2),
            int((row + 0.5) * scale - canvas.size["height"] / 2)).perform()
        tip = driver.find_element(By.ID, "tip").text
        check("entry %d, set 1, line 4: ring.bmp <0;-1>" % entry in tip and "px/frame" in tip,
              "hovering a point names its set, line and velocity: %r" % tip)

        # A new seed moves the points: another run, another seed shown.
        seed = driver.find_element(By.ID, "studio-seed").get_attribute("value")
        before = live_version(driver)
        driver.find_element(By.ID, "studio-new-seed").click()
        wait_for_update(driver, before, "the run with a new seed")
        check(driver.find_element(By.ID, "studio-seed").get_attribute("value") != seed,
              "the page shows the new seed")
        page_matches(driver, 0, "with a new seed")

        requests = [u for u in harness.requests_made(driver, preview.url)
                    if not u.startswith(preview.url)]
        check(requests == [], "the page asks only its own server: %s" % requests)
        problems = harness.console_problems(driver)
        check(problems == [], "no console errors or warnings: %s" % problems)
        check_another_origin(driver, preview, os.path.join(folder, "effect.msc"))
    finally:
        browser.close()
        status = preview.stop()
        check(status == -signal.SIGTERM, "SIGTERM ends the preview by that signal (%r)" % status)

    left = sorted(os.listdir(folder))
    check(left == ["effect.msc", "effect.txt", "ring.bmp"],
          "nothing but the effect's files is left in its folder: %s" % left)

    return harness.finish()


if __name__ == "__main__":
    sys.exit(main())
