"""What the Python tests of the pages share: the list of failed checks, the
skip that CTest counts as one (status 77), Chromium and its driver started
headless and reached through Selenium, the readers of the player's canvas
and of the page's requests and console, and vortapix-preview --watch run in
a scratch folder.

A test puts this folder on its path and imports what it uses:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "support"))
    import browser

Selenium is imported only by the tests that drive a browser, after
browser.require_selenium(), so that a test of the server alone runs without
it.
"""

import base64
import importlib.util
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

SKIP = 77
WIDTH, HEIGHT, SUBPIXELS = 320, 200, 128

failures = []


def check(condition, message):
    """Records a failed check and goes on, so that one run shows them all."""
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def skip(reason):
    print("SKIPPED:", reason)
    sys.exit(SKIP)


def finish():
    """The test's exit status: 1 when any check failed."""
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def find_program(names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def require_selenium():
    if importlib.util.find_spec("selenium") is None:
        skip("python3-selenium is not installed")


def find_browser():
    """Chromium and its driver, or a skip when either is missing."""
    chromium = find_program(["chromium", "chromium-browser", "google-chrome"])
    chromedriver = find_program(["chromedriver", "chromium.chromedriver"])
    if not chromium or not chromedriver:
        skip("chromium and chromium-driver are not installed")
    return chromium, chromedriver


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
# Chromium's sandbox cannot start as root, and only then is it turned off.
class Browser:
    def __init__(self, chromium, chromedriver, profile):
        from selenium import webdriver

        self.processes = []
        shutil.rmtree(profile, ignore_errors=True)  # no lock or state from an earlier run
        browser_port = free_port()
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        self.start([chromium, "--headless=new", *sandbox, "--disable-gpu",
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


def read_ppm(path):
    """Width, height and RGB bytes of a binary PPM, as picture_dump writes it."""
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


def differences(page, picture):
    """None when the canvas shows the picture's pixels, else what differs."""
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


class Preview:
    """vortapix-preview --watch started in `cwd` on a free port, ended by
    SIGTERM; `url`, `port` and `host` are where it serves."""

    def __init__(self, exe, cwd, *args):
        # Under AddressSanitizer freed memory waits in a quarantine of 256 MB,
        # which would read as growth; a small one keeps the measure honest.
        # Other builds ignore the variable.
        environment = dict(os.environ)
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=4"]))
        self.process = subprocess.Popen([exe, "--watch", "--port", "0", *args], cwd=cwd,
                                        env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.url = self.process.stdout.readline().decode().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            raise RuntimeError("no address: %r %r" % (self.url, self.process.stderr.read()))
        self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])
        self.host = "127.0.0.1:%d" % self.port
        self.took = None
        self.errors = ""

    def stop(self):
        """The exit status after SIGTERM (None when it had to be killed); the
        time the signal took is left in `took`, standard error in `errors`."""
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = None
        self.took = time.monotonic() - started
        self.errors = self.process.stderr.read().decode(errors="replace")
        self.process.stdout.close()
        self.process.stderr.close()
        return status
