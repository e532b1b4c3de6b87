"""The studio page in a real browser, opened from file://: the README's
first instruction file typed key by key (blanks, line ends, Home, End, the
arrows, undo and redo) gives the native tool's tables, and the player's keys
act outside the editor alone; the tables it offers for download equal the
native tool's for every bundled example and both workloads, its include
files equal vortapix-preview's; an error is underlined at the character the
native message names and clears when mended; hostile input gets the tool's
own message and leaves the page working; a reload keeps the work; the screen
is drawn at least twice its size at 1280x800; and no request leaves the
page. Exits with status 77 (a skip for CTest) when Selenium,
Chromium or its driver is missing.

    studio_browser_test.py --page index.html --native EXE --preview EXE --dump EXE
                           --examples DIR --data DIR --work DIR
"""

import argparse
import base64
import io
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import (Browser, check, console_problems, find_browser, finish,  # noqa: E402
                     read_ppm, requests_made, require_selenium)

require_selenium()
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.remote.file_detector import UselessFileDetector  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

# The README's first instruction file, and its bitmaps' names.
README_EFFECT = ("# a ball that bursts, and a floor that sinks\n"
                 "600 ball.bmp <x/30;y/30>\n400 floor.bmp <0;-0.5>\n")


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


def check_exports(driver, args, folder):
    """The page's GIF and HTML player are the preview's, byte for byte, and
    its PNG shows the preview's frame."""
    driver.execute_script("window.vortapixStudio.loadExample('swirl.txt')")
    settle(driver)
    driver.execute_script("window.vortapixStudio.setSeed(7)")
    settle(driver)
    driver.execute_script("window.vortapixPlayer.show(37)")
    made = {}
    for kind in ("gif", "png", "html"):
        data = driver.execute_async_script(
            "window.vortapixStudio.exported(arguments[0]).then(arguments[1])", kind)
        check(data is not None, "the page exports its %s" % kind)
        made[kind] = os.path.join(folder, "page-swirl." + kind)
        with open(made[kind], "wb") as f:
            f.write(base64.b64decode(data or ""))
    for kind, extra in (("gif", []), ("png", ["--frame", "37"]), ("html", [])):
        subprocess.run([args.preview, *extra, "--sets", "swirl.txt", "swirl.msc", "swirl." + kind],
                       cwd=folder, check=True, capture_output=True, timeout=60)

    def frame_of(picture, frame):
        out = picture + ".%d.ppm" % frame
        subprocess.run([args.dump, picture, str(frame), out], check=True, timeout=60)
        return read_ppm(out)

    with open(made["gif"], "rb") as page, open(os.path.join(folder, "swirl.gif"), "rb") as own:
        check(page.read() == own.read(), "the page's GIF is the preview's, byte for byte")
    check(frame_of(made["png"], 0) == frame_of(os.path.join(folder, "swirl.png"), 0),
          "the page's PNG of frame 37 is the preview's")
    with open(made["html"], "rb") as page, open(os.path.join(folder, "swirl.html"), "rb") as own:
        check(page.read() == own.read(), "the page's HTML player is the preview's, byte for byte")
    check(driver.execute_script("return window.vortapixPlayer.frame") == 37,
          "the player shows the frame it showed before the exports")


def page_name(driver):
    return driver.execute_script("return document.getElementById('studio-name').value")


def error_marks(driver):
    """Each error underlined in the editor: [line from 1, column from 0, text]."""
    return driver.execute_script("""
        return [...document.querySelectorAll('.cm-lintRange-error, .cm-lintPoint-error')].map(e => {
          const line = e.closest('.cm-line');
          const before = document.createRange();
          before.setStart(line, 0);
          before.setEndBefore(e);
          const lines = [...document.querySelectorAll('.cm-content .cm-line')];
          return [lines.indexOf(line) + 1, before.toString().length, e.textContent];
        })""")


def native_column(message, line_text):
    """The character of the line that the native message's "at char N" names,
    counted in the X or the Y expression."""
    at = re.search(r"at char (\d+)", message)
    part = re.search(r"Improper ([XY]) component", message)
    open_at = line_text.index("<")
    start = open_at + 1 if part.group(1) == "X" else line_text.index(";", open_at) + 1
    return start + int(at.group(1))


def editor(driver):
    """The editor's text area, focused, as a person clicks into it."""
    content = driver.find_element("css selector", "#studio-editor .cm-content")
    content.click()
    return content


def select_all_and_delete(driver):
    ActionChains(driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL) \
        .send_keys(Keys.DELETE).perform()


def type_keys(driver, *keys):
    """Keys pressed one at a time: text or Keys names, and tuples such as
    (Keys.CONTROL, Keys.SHIFT, "z") for a key pressed with the others held."""
    actions = ActionChains(driver)
    for key in keys:
        if isinstance(key, tuple):
            *held, pressed = key
            for k in held:
                actions.key_down(k)
            actions.send_keys(pressed)
            for k in reversed(held):
                actions.key_up(k)
        else:
            for k in key:
                actions.send_keys(k)
    actions.perform()


def check_typing(driver, args, folder):
    """The README's first file typed key by key, with a slip mended by
    moving back, undo and redo on the way."""
    make_readme_bitmaps(driver, folder)
    driver.execute_script("window.vortapixStudio.setSeed(arguments[0])", 7)
    settle(driver)
    editor(driver)
    select_all_and_delete(driver)
    type_keys(driver, "# a ball that bursts, and a floor that sinks", Keys.ENTER,
              # a slip: "60 ball.bmp" mended by going back with the arrows
              "60 ball.bmp <x/30;y/30>", Keys.HOME, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, "0",
              Keys.END, Keys.ENTER, "400 floor.bmp <0;-0.5>")
    # Keys typed after a pause are a step of their own in the history.
    time.sleep(0.7)
    text_now = lambda: driver.execute_script("return window.vortapixStudio.text")
    before = text_now()
    type_keys(driver, "*2")
    slipped = text_now()
    type_keys(driver, (Keys.CONTROL, "z"))
    undone = text_now()
    type_keys(driver, (Keys.CONTROL, Keys.SHIFT, "z"))
    redone = text_now()
    type_keys(driver, (Keys.CONTROL, "y"))
    type_keys(driver, (Keys.CONTROL, "z"))
    check([undone, redone, text_now()] == [before, slipped, before],
          "undo and redo step through the history: %r" % [before, undone, redone, text_now()])
    type_keys(driver, Keys.END, Keys.ENTER)
    state = settle(driver)
    typed = driver.execute_script("return window.vortapixStudio.text")
    check(typed == README_EFFECT, "every key reached the editor: %r" % typed)
    check(not driver.execute_script("return window.vortapixPlayer.playing"),
          "Space in the editor does not start the player")
    tables, _ = native(args, folder, 7, README_EFFECT.encode(), page_name(driver))
    check(state["result"]["status"] == 0 and tables is not None and state["tables"] is not None
          and base64.b64decode(state["tables"]) == tables,
          "the typed file gives the native tool's tables")

    # A number dragged with Alt held changes, and the points follow.
    number = next(e for e in driver.find_elements("css selector", "#studio-editor .cm-line span")
                  if e.text == "30")
    ActionChains(driver).key_down(Keys.ALT).move_to_element(number).click_and_hold() \
        .move_by_offset(41, 0).release().key_up(Keys.ALT).perform()
    state = settle(driver)
    dragged = driver.execute_script("return window.vortapixStudio.text")
    tables, _ = native(args, folder, 7, dragged.encode(), page_name(driver))
    check(dragged == README_EFFECT.replace("x/30", "x/40", 1) and state["tables"] is not None
          and base64.b64decode(state["tables"]) == tables,
          "a number dragged 41 pixels to the right grows by 10, and the tables follow: %r"
          % dragged)
    editor(driver)
    type_keys(driver, (Keys.CONTROL, "z"))
    settle(driver)
    check(driver.execute_script("return window.vortapixStudio.text") == README_EFFECT,
          "undo takes the whole drag back")

    # Outside the editor the player's keys act.
    driver.find_element("id", "screen").click()
    type_keys(driver, " ")
    check(driver.execute_script("return window.vortapixPlayer.playing"),
          "Space outside the editor plays")
    type_keys(driver, " ", Keys.HOME)
    check(driver.execute_script("return window.vortapixPlayer.frame") == 0,
          "Home outside the editor goes back to frame 0")

    # An error typed in is underlined at the character the native message names.
    editor(driver)
    type_keys(driver, (Keys.CONTROL, Keys.END), "10 ball.bmp <x+*2;y>")
    state = settle(driver)
    text = driver.execute_script("return window.vortapixStudio.text")
    _, message = native(args, folder, 7, text.encode(), page_name(driver))
    column = native_column(message, text.split("\n")[3])
    marks = error_marks(driver)
    check(len(marks) == 1 and marks[0][0] == 4 and marks[0][1] <= column < marks[0][1] + max(1, len(marks[0][2])),
          "the error is underlined at line 4, character %d: %r" % (column, marks))
    type_keys(driver, (Keys.CONTROL, "z"))
    settle(driver)
    check(error_marks(driver) == [], "undo takes the error and its mark away")


def make_readme_bitmaps(driver, folder):
    """The README's ball and floor, drawn here and opened in the page."""
    ball = [[(x - 160) ** 2 + (y - 100) ** 2 <= 30 ** 2 for x in range(320)] for y in range(200)]
    floor = [[y >= 185 for x in range(320)] for y in range(200)]
    driver.file_detector = UselessFileDetector()
    for name, pixels in (("ball.bmp", ball), ("floor.bmp", floor)):
        path = os.path.join(folder, name)
        write_bitmap(path, pixels)
        driver.find_element("id", "studio-open").send_keys(path)
        settle(driver)


def write_bitmap(path, pixels):
    """A 4-bit BMP: index 1 where `pixels` is true, 0 elsewhere."""
    width, height = len(pixels[0]), len(pixels)
    row_bytes = (width // 2 + 3) // 4 * 4
    rows = b""
    for row in reversed(pixels):
        packed = bytes((pixels_pair[0] << 4) | pixels_pair[1]
                       for pixels_pair in zip(*[iter([int(p) for p in row])] * 2))
        rows += packed.ljust(row_bytes, b"\0")
    palette = b"\0\0\0\0" + b"\xff\xff\xff\0" + b"\0\0\0\0" * 14
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + rows)


def sketch_state(driver):
    return driver.execute_script(
        "const s = window.vortapixStudio; return [s.sketch, s.text]")


def check_sketches(driver, args, folder, url):
    """An example opened while a sketch holds work keeps that sketch; a
    reload after an error shows the last good run, whose downloads work."""
    good_text = "# kept\n20 ring.bmp <x/9;y/9>\n"
    good = page_text(driver, good_text)["tables"]
    before = sketch_state(driver)
    Select(driver.find_element("id", "studio-example")).select_by_visible_text("swirl.txt")
    settle(driver)
    opened = sketch_state(driver)
    check(opened[0]["id"] != before[0]["id"] and opened[0]["name"] == "swirl",
          "an example opens as a sketch of its own: %r" % opened[0])
    Select(driver.find_element("id", "studio-sketch")).select_by_value(before[0]["id"])
    settle(driver)
    check(sketch_state(driver) == before, "the sketch that held work is kept as it was")

    page_text(driver, good_text + "10 ring.bmp <x/0;y>\n")
    driver.refresh()
    state = settle(driver)
    check(sketch_state(driver)[1].endswith("<x/0;y>\n"), "a reload keeps the text that fails")
    check(state["result"]["status"] == 1 and state["tables"] == good,
          "a reload after an error shows the last good run's tables")
    check(driver.execute_script("return window.vortapixPlayer.frame") == 0 and
          "stale" in driver.find_element("id", "stage").get_attribute("class"),
          "the last good run is drawn, marked as not current")
    header = driver.execute_async_script(
        "window.vortapixStudio.includeFile('h').then(arguments[0])")
    check(header is not None and b"_COUNT 20" in base64.b64decode(header),
          "the last good run's downloads work after a reload")


def check_many_bitmaps(driver, folder):
    """300 bitmaps, far beyond what localStorage holds, all come back; a
    sketch too large for a link is said to be so."""
    many = os.path.join(folder, "many")
    os.makedirs(many, exist_ok=True)
    paths = []
    noise = random.Random(7)  # bitmaps that compress too little to fit a link together
    for i in range(300):
        paths.append(os.path.join(many, "b%03d.bmp" % i))
        write_bitmap(paths[-1], [[noise.random() < 0.5 for x in range(320)] for y in range(200)])
    driver.find_element("id", "studio-open").send_keys("\n".join(paths))
    settle(driver)
    count = len(sketch_state(driver)[0]["bitmaps"])
    driver.refresh()
    settle(driver)
    check(len(sketch_state(driver)[0]["bitmaps"]) == count >= 300,
          "300 bitmaps come back after a reload: %d of %d"
          % (len(sketch_state(driver)[0]["bitmaps"]), count))
    link = driver.execute_script("return window.vortapixStudio.shareLink()")
    check(link is None and "zip" in driver.find_element("id", "studio-notice").text,
          "a sketch too large for a link is offered as a zip file instead")


def check_full_storage(driver):
    """A storage too full for the sketch still keeps its longer text: typed
    while the database refuses every write of the sketch, it comes back
    after a reload."""
    page_text(driver, "# short\n10 ring.bmp <x;y>\n")
    driver.execute_script(
        "const put = IDBObjectStore.prototype.put;"
        "IDBObjectStore.prototype.put = function (value, key) {"
        "  if (this.name === 'sketches') throw new DOMException('full', 'QuotaExceededError');"
        "  return put.call(this, value, key); };")
    editor(driver)
    type_keys(driver, (Keys.CONTROL, Keys.END), "# typed while the storage was full\n")
    settle(driver)
    check("storage is full" in driver.find_element("id", "studio-state").text,
          "a full storage is said: %r" % driver.find_element("id", "studio-state").text)
    longer = driver.execute_script("return window.vortapixStudio.text")
    driver.refresh()
    settle(driver)
    check(driver.execute_script("return window.vortapixStudio.text") == longer,
          "the longer text typed into a full storage comes back after a reload")


def check_blocked_storage(driver, url):
    """With the site's storage blocked, as the browser's settings can, the
    studio still runs and says that the work is not kept."""
    blocked = ("for (const name of ['localStorage', 'indexedDB'])"
               "  Object.defineProperty(window, name, {get() {"
               "    throw new DOMException('The user denied access', 'SecurityError'); }});")
    # chromedriver's own command for the DevTools protocol.
    driver.command_executor._commands["cdp"] = ("POST", "/session/$sessionId/goog/cdp/execute")
    added = driver.execute("cdp", {"cmd": "Page.addScriptToEvaluateOnNewDocument",
                                   "params": {"source": blocked}})["value"]
    try:
        driver.get(url)
        state = page_text(driver, "10 ring.bmp <x;y>\n")
        check(state["result"]["status"] == 0 and state["tables"] is not None,
              "with the storage blocked the studio runs")
        check("not kept" in driver.find_element("id", "studio-state").text,
              "with the storage blocked the page says the work is not kept")
    finally:
        driver.execute("cdp", {"cmd": "Page.removeScriptToEvaluateOnNewDocument",
                               "params": {"identifier": added["identifier"]}})


def check_links_and_zips(driver, args, folder, url):
    """A share link and an exported zip bring the sketch back equal; hostile
    ones get their message and the open sketch stays."""
    text = "# shared\n30 ring.bmp <x/5;y/5>\n40 logo.bmp <0;-1>\n"
    tables = page_text(driver, text)["tables"]
    shared = sketch_state(driver)
    link = driver.execute_script("return window.vortapixStudio.shareLink()")
    check(link.startswith(url + "#sketch="), "the link opens the page itself: %r" % link[:80])
    driver.execute_script("window.vortapixStudio.setText('# changed\\n')")
    settle(driver)
    driver.get(link)
    state = settle(driver)
    back = sketch_state(driver)
    check(back[1] == text and back[0]["seed"] == shared[0]["seed"]
          and back[0]["bitmaps"] == shared[0]["bitmaps"] and back[0]["id"] != shared[0]["id"],
          "a share link opens the sketch as a new one, equal: %r" % back[0])
    check(state["tables"] == tables, "the shared sketch gives the same tables")
    check(driver.execute_script("return location.hash") == "", "the link is taken off the address")

    packed = base64.b64decode(driver.execute_script("return window.vortapixStudio.packed()"))
    exported = os.path.join(folder, "exported.zip")
    with open(exported, "wb") as f:
        f.write(packed)
    with zipfile.ZipFile(exported) as archive:
        check(sorted(archive.namelist()) == sorted([back[0]["name"] + ".txt", "sketch.json"]
                                                   + back[0]["bitmaps"]),
              "the zip holds the instruction file, the bitmaps and the seed: %r"
              % archive.namelist())
    driver.find_element("id", "studio-import").send_keys(exported)
    state = settle(driver)
    imported = sketch_state(driver)
    check(imported[1] == text and imported[0]["bitmaps"] == back[0]["bitmaps"]
          and state["tables"] == tables, "an exported sketch imports back equal")

    def zip_of(files):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in files.items():
                archive.writestr(name, data)
        return buffer.getvalue()

    def link_of(data):
        return url + "#sketch=" + base64.urlsafe_b64encode(data).decode().rstrip("=")

    bomb = bytearray(zip_of({"a.txt": "1 ring.bmp <x;y>\n", "big.bmp": bytes(17 << 20)}))
    hostile = [
        ("not base64url", url + "#sketch=<script>alert(1)</script>", "no base64url"),
        ("not a zip", link_of(b"PK\x03\x04 nothing more"), "not a zip file"),
        ("two instruction files", link_of(zip_of({"a.txt": "", "b.txt": ""})), "2 .txt files"),
        ("an entry too large", link_of(bytes(bomb)), "big.bmp is too large"),
        ("a bitmap named ..", link_of(zip_of({"a.txt": "1 ring.bmp <x;y>\n", "..": "x",
                                              "<b>.bmp": "BM"})), None),
    ]
    for what, address, words in hostile:
        kept = sketch_state(driver)
        driver.get(address)
        settle(driver)
        notice = driver.find_element("id", "studio-notice").text
        if words:
            check(words in notice and sketch_state(driver) == kept,
                  "%s: the link gets its message and the sketch stays: %r" % (what, notice))
        else:
            check(sketch_state(driver)[0]["bitmaps"] == ["<b>.bmp"] and "\"..\"" in notice,
                  "%s: the bad name is left out and said: %r" % (what, notice))
        check(driver.find_elements("css selector", "#studio b, #studio script:not([id])") == [],
              "%s: nothing of the link is read as HTML" % what)


def write_png(path, width, height, pixel):
    """An RGB PNG whose pixel (x, y) is pixel(x, y)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def set_pixels_of_bmp(data):
    """The set pixels of a 1-bit, bottom-up BMP."""
    offset, width, height = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<ii", data, 18)
    row_bytes = (width + 31) // 32 * 4
    count = 0
    for y in range(height):
        row = data[offset + y * row_bytes:offset + y * row_bytes + row_bytes]
        count += sum(bin(row[x // 8] >> (7 - x % 8) & 1).count("1") for x in range(width))
    return count


def check_pictures_in(driver, args, folder):
    """A picture becomes a bitmap: its set pixels follow the threshold as it
    moves, and the BMP kept is one the native tool reads; a file that is no
    picture gets its message."""
    gradient = os.path.join(folder, "gradient.png")
    write_png(gradient, 160, 100, lambda x, y: (x * 255 // 159,) * 3)
    broken = os.path.join(folder, "broken.png")
    with open(broken, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)))
    driver.find_element("id", "studio-picture-open").send_keys(broken)
    time.sleep(0.3)
    check("no picture" in driver.find_element("id", "studio-notice").text,
          "a file that is no picture gets its message")
    driver.find_element("id", "studio-picture-open").send_keys(gradient)
    deadline = time.monotonic() + 10
    count = lambda: driver.find_element("id", "studio-picture-count").text
    while not count() and time.monotonic() < deadline:
        time.sleep(0.05)
    at_half = count()
    type_keys(driver, *[Keys.ARROW_RIGHT] * 20)  # the slider has the focus: 50% to 70%
    time.sleep(0.3)
    at_more = count()
    check(driver.find_element("id", "studio-picture-threshold-value").text == "70%"
          and int(at_more.split()[0]) < int(at_half.split()[0]),
          "a higher threshold sets fewer pixels, shown at once: %r, %r" % (at_half, at_more))
    driver.find_element("id", "studio-picture-keep").click()
    settle(driver)
    packed = base64.b64decode(driver.execute_script("return window.vortapixStudio.packed()"))
    with zipfile.ZipFile(io.BytesIO(packed)) as archive:
        bitmap = archive.read("gradient.bmp")
    check(set_pixels_of_bmp(bitmap) == int(at_more.split()[0]),
          "the bitmap kept has the pixels shown: %d, %r" % (set_pixels_of_bmp(bitmap), at_more))
    with open(os.path.join(folder, "gradient.bmp"), "wb") as f:
        f.write(bitmap)
    tables, message = native(args, folder, 7, b"100 gradient.bmp <x/9;0>\n", "picture")
    state = page_text(driver, "100 gradient.bmp <x/9;0>\n")
    check(tables is not None and base64.b64decode(state["tables"] or "") == tables,
          "the native tool reads the bitmap, as the page does: %r" % message)


def check_layout(driver):
    """At 1280x800 the screen is drawn at least twice its size."""
    outer = driver.get_window_size()
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    driver.set_window_size(1280 + outer["width"] - inner[0], 800 + outer["height"] - inner[1])
    time.sleep(0.3)
    shown = driver.execute_script("return [window.innerWidth, window.innerHeight,"
                                  " window.vortapixPlayer.scale]")
    check(shown[:2] == [1280, 800] and shown[2] >= 2,
          "at 1280x800 the screen is drawn at least twice its size: %r" % shown)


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
        # Far more notes than a result holds: the error still comes.
        ("thousands of notes before the error", " 1 ring.bmp <x;y>\n" * 3000 + "1 gone.bmp <x;y>\n",
         3001),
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
            marked = [mark[0] for mark in error_marks(driver)]
            check(marked == [line], "%s: marked on line %d: %r" % (what, line, marked))
        listed = driver.find_element("css selector", "#studio-messages .run-error .run-text")
        check(listed.text == message, "%s: the panel lists the message" % what)
    state = page_text(driver, "10 ring.bmp <x;y>\n10 ring.bmp <x*2;y>\n")
    check(state["result"]["status"] == 0 and error_marks(driver) == [],
          "the mended file runs and no line is marked")
    check(not driver.find_element("css selector", "#studio-messages").is_displayed(),
          "the messages' panel is gone")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--page", "--native", "--preview", "--dump", "--examples", "--data", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("page", "native", "preview", "dump", "examples", "data", "work"):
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
        check_typing(driver, args, folder)
        check_layout(driver)
        check_examples_and_workloads(driver, args, folder)
        check_include_files(driver, args, folder)
        check_exports(driver, args, folder)
        check_pictures_in(driver, args, folder)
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
        driver.execute_script("document.querySelector('#studio-bitmap-list li:last-child button').click()")
        settle(driver)

        # A reload keeps the text, the seed and the bitmaps.
        text = "# kept\n20 broken.bmp <x;y>\n5 ring.bmp <x;y>\n"
        page_text(driver, text)
        driver.refresh()
        state = settle(driver)
        kept = driver.execute_script(
            "return [window.vortapixStudio.text, document.getElementById('studio-seed').value]")
        check(kept == [text, "7"], "a reload keeps the work: %r" % kept)
        _, message = native(args, folder, 7, text.encode(), page_name(driver))
        check(state["result"]["error"] == message, "a reload keeps the bitmaps")

        check_sketches(driver, args, folder, url)
        check_links_and_zips(driver, args, folder, url)
        check_many_bitmaps(driver, folder)
        check_full_storage(driver)
        check_blocked_storage(driver, url)

        check(requests_made(driver, url) == [], "no request leaves the page: %s" %
              requests_made(driver, url))
        problems = console_problems(driver)
        check(problems == [], "no console errors: %s" % problems)
    finally:
        browser.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
