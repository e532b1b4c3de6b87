"""The live preview's server and watcher without a browser: what a request
from elsewhere gets, where the server listens, how it takes files that go
away and come back, a burst of edits and page loads, a browser that stops
reading, the start, and the end by SIGTERM.

    live_server_test.py --preview EXE --bitmap BMP --work DIR
"""

import argparse
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import browser  # noqa: E402
from browser import check  # noqa: E402


def effect(count, x="x/10", bitmap="sub/ring.bmp"):
    return "# test effect\n%d %s <%s;y/10>\n" % (count, bitmap, x)


def save(path, text):
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


class Preview(browser.Preview):
    """The live preview, spoken to over raw sockets."""

    def __init__(self, exe, cwd, *args):
        super().__init__(exe, cwd, *args)
        _, page = self.request("/")
        self.token = page.split(b'name="vortapix-token" content="', 1)[-1].split(b'"', 1)[0]
        self.token = self.token.decode()

    def request(self, path, host=None, method="GET", extra="", headers=None):
        """The status of a raw HTTP/1.1 request, and the body. With a list as
        `headers`, the response's header lines are added to it."""
        head = "%s %s HTTP/1.1\r\n" % (method, path)
        if host is not False:
            head += "Host: %s\r\n" % (host or self.host)
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall((head + extra + "Connection: close\r\n\r\n").encode("latin-1"))
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        status_line, _, rest = data.partition(b"\r\n")
        parts = status_line.split()
        status = int(parts[1]) if len(parts) > 1 else 0
        head, _, body = rest.partition(b"\r\n\r\n")
        if headers is not None:
            headers += head.decode("latin-1").split("\r\n")
        return status, body

    def open_stream(self, receive_buffer=None, token=None):
        """A stream opened with the page's token (or `token`)."""
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        s.settimeout(10)
        s.connect(("127.0.0.1", self.port))
        path = "/events?token=" + (self.token if token is None else token)
        s.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (path, self.host)).encode())
        return s

    def state(self, wanted=lambda state: True, timeout=10):
        """The first update on a new stream for which `wanted` holds."""
        deadline = time.monotonic() + timeout
        with self.open_stream() as s:
            buffered = b""
            while time.monotonic() < deadline:
                try:
                    chunk = s.recv(65536)
                except socket.timeout:
                    break
                if not chunk:
                    break
                buffered += chunk
                while b"\n\n" in buffered:
                    message, buffered = buffered.split(b"\n\n", 1)
                    for line in message.split(b"\n"):
                        if line.startswith(b"data: "):
                            update = json.loads(line[6:])
                            if wanted(update):
                                return update
        return None

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def resident_kb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def listening_addresses(self):
        """The local addresses of the process's listening TCP sockets."""
        inodes = set()
        for fd in os.listdir("/proc/%d/fd" % self.process.pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (self.process.pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        found = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            if not os.path.exists(table):
                continue
            with open(table) as f:
                next(f)
                for row in f:
                    fields = row.split()
                    if fields[3] == "0A" and fields[9] in inodes:  # 0A: LISTEN
                        found.append(fields[1])
        return found


# An update holds the run's result: its tables (null for a run that failed),
# the entries in use, and its messages, the error last.
def used(state):
    return state["result"]["used"]


def current(state):
    return state["result"]["tables"] is not None


def error_of(state):
    messages = state["result"]["messages"] if state else []
    return messages[-1] if messages and messages[-1]["kind"] == "error" else None


def notes_of(state):
    return [m for m in state["result"]["messages"] if m["kind"] == "note"] if state else []


def error_text(state):
    error = error_of(state)
    return error["text"] if error else ""


def check_requests(preview):
    other = "127.0.0.1:%d" % (preview.port + 1 if preview.port < 65535 else 1)
    for host, status in (("evil.example", 403), ("evil.example:%d" % preview.port, 403),
                         (other, 403), (False, 403), (preview.host, 200),
                         ("localhost:%d" % preview.port, 200)):
        got, _ = preview.request("/", host=host)
        check(got == status, "Host %r gets %d (got %d)" % (host, status, got))
    for path in ("/effect.txt", "/ring.bmp", "/../effect.txt", "/%2e%2e/effect.txt",
                 "/player.js/../effect.txt", "/events/x", "/index.html", "//etc/passwd"):
        got, _ = preview.request(path)
        check(got == 404, "%s gets 404 (got %d)" % (path, got))
    for path, status in (("/player.js", 200), ("/studio.js", 200), ("/player.css", 200),
                         ("/studio.css", 200), ("/run_view.js", 200), ("/server_runner.js", 200),
                         ("/player_live.js", 404), ("/wasm_runner.js", 404)):
        got, _ = preview.request(path)
        check(got == status, "%s gets %d (got %d)" % (path, status, got))
    for method in ("POST", "PUT", "DELETE", "OPTIONS", "PATCH"):
        got, _ = preview.request("/", method=method)
        check(got == 405, "%s gets 405 (got %d)" % (method, got))
    headers = []
    got, body = preview.request("/player.js", method="HEAD", headers=headers)
    check(got == 200 and body == b"" and "Content-Length: 0" not in headers,
          "HEAD gets the headers alone (%d, %d bytes)" % (got, len(body)))
    for path in ("/player.js%00.txt", "/player.js%00", "/%00"):
        got, _ = preview.request(path)
        check(got == 400, "%s gets 400 (got %d)" % (path, got))
    got, _ = preview.request("/", extra="X-Filler: %s\r\n" % ("a" * 20000))
    check(400 <= got < 500 or got == 0, "a 20 kB request is refused (got %d)" % got)
    check(preview.request("/")[0] == 200, "the server answers after an oversized request")

    # A page of another origin asks before a request of its own kind: the
    # question gets our refusal, never civetweb's permission.
    preflight = ("Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n"
                 "Access-Control-Request-Headers: x-vortapix-token\r\n")
    for host, status in (("evil.example", 403), (preview.host, 405)):
        headers = []
        got, _ = preview.request("/new-seed", host=host, method="OPTIONS", extra=preflight,
                                 headers=headers)
        allowing = [h for h in headers if h.lower().startswith("access-control")]
        check(got == status and not allowing, "a preflight with Host %s gets %d and no "
              "Access-Control header (got %d, %s)" % (host, status, got, allowing))

    _, page = preview.request("/")
    token = page.split(b'name="vortapix-token" content="', 1)[-1].split(b'"', 1)[0].decode()
    check(len(token) == 32, "the page holds its token (%r)" % token)
    ours = "Origin: http://%s\r\n" % preview.host
    seed = preview.state()["seed"]
    for method, extra, status in (
            ("GET", ours + "X-Vortapix-Token: %s\r\n" % token, 405),
            ("POST", ours, 403),
            ("POST", ours + "X-Vortapix-Token: %s\r\n" % token[::-1], 403),
            ("POST", "X-Vortapix-Token: %s\r\n" % token, 403),
            ("POST", "Origin: http://evil.example\r\nX-Vortapix-Token: %s\r\n" % token, 403),
            ("POST", "Origin: null\r\nX-Vortapix-Token: %s\r\n" % token, 403)):
        got, _ = preview.request("/new-seed", method=method, extra=extra)
        check(got == status, "/new-seed by %s with %r gets %d (got %d)" % (method, extra, status,
                                                                          got))
    check(preview.state()["seed"] == seed, "no refused request changed the seed")
    got, _ = preview.request("/new-seed", method="POST",
                             extra=ours + "X-Vortapix-Token: %s\r\nContent-Length: 0\r\n" % token)
    check(got == 200, "the page's request for a new seed is taken (got %d)" % got)
    check(preview.state(lambda s: s["seed"] != seed) is not None, "a new seed is drawn")

    check_stream_token(preview, token)

    addresses = preview.listening_addresses()
    check(addresses == ["0100007F:%04X" % preview.port],
          "the server listens on 127.0.0.1 alone: %s" % addresses)


def check_stream_token(preview, token):
    """The update stream goes to the page alone: a page of another origin,
    which cannot read the token, opens no stream, and so can push none of
    the page's own streams out."""
    for query, status in (("", 403), ("?token=", 403), ("?token=" + token[::-1], 403),
                          ("?token=" + token + "x", 403), ("?x=1&token=" + token, 200)):
        got, _ = preview.request("/events" + query, method="HEAD")
        check(got == status, "/events%s gets %d (got %d)" % (query, status, got))
    ours = preview.open_stream()
    ours.recv(65536)
    foreign = [preview.open_stream(token="") for _ in range(20)]
    refused = [s.recv(4096).split(b"\r\n", 1)[0] for s in foreign]
    check(all(b" 403 " in line for line in refused), "tokenless streams get 403: %r" % refused[:2])
    for s in foreign:
        s.close()
    preview.request("/new-seed", method="POST",
                    extra="Origin: http://%s\r\nX-Vortapix-Token: %s\r\nContent-Length: 0\r\n"
                    % (preview.host, token))
    got = b""
    deadline = time.monotonic() + 10
    while b"event: update" not in got and time.monotonic() < deadline:
        chunk = ours.recv(65536)
        if not chunk:
            break
        got += chunk
    ours.close()
    check(b"event: update" in got, "the page's own stream still gets its updates")


def check_idle_and_slow_clients(preview):
    """Dozens of connections that send nothing, and a few that send their
    request a byte at a time, hold up no page load and are cut quickly."""
    idle = [socket.create_connection(("127.0.0.1", preview.port), timeout=10)
            for _ in range(60)]
    slow_results = []

    def slow_client():
        request = ("GET / HTTP/1.1\r\nHost: %s\r\nX-Filler: %s\r\n\r\n" %
                   (preview.host, "a" * 40)).encode()
        with socket.create_connection(("127.0.0.1", preview.port), timeout=10) as s:
            try:
                for byte in request:
                    s.sendall(bytes([byte]))
                    time.sleep(0.05)
                slow_results.append(s.recv(100))
            except OSError:
                slow_results.append(b"")  # cut while sending

    slow = [threading.Thread(target=slow_client) for _ in range(4)]
    for thread in slow:
        thread.start()
    time.sleep(0.1)
    for path in ("/", "/player.css", "/studio.css", "/player.js", "/studio.js"):
        started = time.monotonic()
        got, _ = preview.request(path)
        took = time.monotonic() - started
        check(got == 200 and took < 1, "with 60 idle and 4 slow connections %s gets 200 in "
              "under a second (%d in %.2f s)" % (path, got, took))
    started = time.monotonic()
    closed = 0
    for s in idle:
        try:
            s.settimeout(max(0.01, 5 - (time.monotonic() - started)))
            closed += s.recv(1) == b""
        except OSError:
            pass
        s.close()
    check(closed == len(idle), "the server closes idle connections (%d of %d in %.2f s)" %
          (closed, len(idle), time.monotonic() - started))
    for thread in slow:
        thread.join()
    check(not any(answer.startswith(b"HTTP/1.1 200") for answer in slow_results),
          "a request sent a byte every 50 ms is cut before it is whole: %s" % slow_results)
    check(preview.request("/")[0] == 200, "the server answers after the idle connections")


def check_files_that_go_and_come(preview, folder):
    instructions = os.path.join(folder, "sub", "effect.txt")
    bitmap = os.path.join(folder, "sub", "ring.bmp")
    cases = [
        ("the instruction file deleted", lambda: os.remove(instructions),
         "sub/effect.txt does not exist", 0),
        ("the instruction file created again", lambda: save(instructions, effect(30)), None, 30),
        ("the bitmap gone", lambda: os.rename(bitmap, bitmap + ".away"),
         "Could not open bitmap sub/ring.bmp of the point set in line 2", 2),
        ("the bitmap back", lambda: os.rename(bitmap + ".away", bitmap), None, 30),
        ("a file half written", lambda: open(instructions, "w").write("# test\n5 sub/ring.b"),
         'Line 2: no "<" before the X expression', 2),
        ("the folder renamed away", lambda: os.rename(os.path.join(folder, "sub"),
                                                      os.path.join(folder, "moved")),
         "the folder sub does not exist", 0),
        ("the folder back", lambda: os.rename(os.path.join(folder, "moved"),
                                              os.path.join(folder, "sub")),
         'Line 2: no "<" before the X expression', 2),
        ("a FIFO in its place", lambda: (os.remove(instructions), os.mkfifo(instructions)),
         "sub/effect.txt is a FIFO, not a regular file", 0),
        ("a file again", lambda: (os.remove(instructions),
                                  save(instructions, "# test\n5 sub/ring.b")),
         'Line 2: no "<" before the X expression', 2),
        ("the file finished", lambda: open(instructions, "a").write("mp <1;1>\n"), None, 5),
        ("a sparse file of 5 GB", lambda: (os.truncate(instructions, 5 << 30)),
         "beyond the limit of 1048576 for an instruction file", 0),
        ("a file with a note", lambda: save(instructions, effect(6) + " 5 sub/ring.bmp <1;1>\n"),
         None, 6),
    ]
    for what, change, error, value in cases:
        version = preview.state()["version"]
        change()
        if error:
            # A change made in two steps (a file removed, then something put in
            # its place) may show the first step's error for a moment; wait for
            # the one the change ends in, and show the last state if it never comes.
            state = preview.state(lambda s: s["version"] > version and error in error_text(s))
            state = state or preview.state()
            check(error in error_text(state), "%s: the page says %r (%r)" % (what, error,
                                                                            error_text(state)))
            check(error_of(state) is not None and error_of(state)["line"] == (value or None),
                  "%s: the error's line" % what)
            check(state is not None and not current(state), "%s: not current" % what)
        else:
            state = preview.state(lambda s: s["version"] > version and error_of(s) is None
                                  and used(s) == value)
            check(state is not None and current(state), "%s: %d points again" % (what, value))
    check(any("looks like a point set" in note["text"] for note in notes_of(state)),
          "the page shows the run's note: %r" % notes_of(state))
    check(preview.request("/")[0] == 200, "the server goes on")


def check_burst(preview, folder):
    instructions = os.path.join(folder, "sub", "effect.txt")
    save(instructions, effect(10))
    preview.state(lambda s: used(s) == 10)
    # Every worker serves a page first: what a thread takes on its first
    # request (under AddressSanitizer, its own allocator cache) is no growth.
    warming = [threading.Thread(target=preview.request, args=("/",)) for _ in range(80)]
    for thread in warming:
        thread.start()
    for thread in warming:
        thread.join()
    threads = preview.threads()
    resident = preview.resident_kb()
    for i in range(200):
        save(instructions, effect(20 + i))
        if i % 4 == 0:
            check(preview.request("/")[0] == 200, "page load %d during the edits" % (i // 4))
    state = preview.state(lambda s: used(s) == 219 and current(s))
    check(state is not None, "after 200 edits the page gets the last one")
    # Streams left open without reading, as a browser that hangs or is
    # gone: the server still answers, and updates still reach a new stream.
    stalled = [preview.open_stream(receive_buffer=4096) for _ in range(12)]
    for i in range(20):
        save(instructions, effect(300 + i))
    check(preview.state(lambda s: used(s) == 319) is not None,
          "stalled streams hold up no update")
    for s in stalled:
        s.close()
    for i in range(50):
        check(preview.request("/")[0] == 200, "page load %d" % i)
    time.sleep(3)  # the stalled streams' workers find them gone
    check(preview.threads() == threads,
          "no thread more after the burst (%d, was %d)" % (preview.threads(), threads))
    grown = preview.resident_kb() - resident
    print("after the burst: %d threads (were %d), resident memory %+d kB" %
          (preview.threads(), threads, grown))
    check(grown < 16 * 1024, "memory grows by less than 16 MB over the burst (%d kB)" % grown)


def check_refusals(exe, work, taken_port):
    """What the command line and a port in use get: a message and a status."""
    cases = [
        (["--watch"], 2, "instructions is required"),
        (["--watch", "--port", "70000", "sub/effect.txt"], 2, "--port"),
        (["--watch", "sub/effect.txt", "sub/effect.txt"], 1, "is the instruction file"),
        (["--watch", "--port", str(taken_port), "sub/effect.txt"], 1,
         "cannot serve on 127.0.0.1:%d" % taken_port),
    ]
    for args, status, message in cases:
        run = subprocess.run([exe, *args], cwd=work, capture_output=True, text=True, timeout=30)
        check(run.returncode == status and message in run.stderr and run.stdout == "",
              "%s: status %d and %r (got %d, %r)" % (args, status, message, run.returncode,
                                                     run.stderr))


def check_link_target(exe, work):
    """An instruction file reached through a symbolic link: the file it
    leads to, in another folder, is watched."""
    os.makedirs(os.path.join(work, "elsewhere"))
    target = os.path.join(work, "elsewhere", "real.txt")
    save(target, effect(7))
    os.symlink("elsewhere/real.txt", os.path.join(work, "link.txt"))
    preview = Preview(exe, work, "link.txt")
    try:
        check(preview.state(lambda s: used(s) == 7) is not None, "the link's file is run")
        save(target, effect(9))
        check(preview.state(lambda s: used(s) == 9) is not None,
              "a save of the file the link leads to is followed")
    finally:
        preview.stop()


def error_line(preview, timeout=10):
    """The first line the preview writes to standard error, or None."""
    ready, _, _ = select.select([preview.process.stderr], [], [], timeout)
    return preview.process.stderr.readline().decode() if ready else None


def check_start(exe, work):
    """The address comes before the first run, also when that run takes long;
    a mistyped name is said on the terminal, and the file watched for."""
    # A tool that hangs, beside a copy of the preview, which runs the tool
    # beside itself.
    folder = os.path.join(work, "hung")
    os.makedirs(folder)
    shutil.copy(exe, os.path.join(folder, "vortapix-preview"))
    with open(os.path.join(folder, "vortapix"), "w") as f:
        f.write("#!/bin/sh\nexec sleep 20\n")
    os.chmod(os.path.join(folder, "vortapix"), 0o755)
    started = time.monotonic()
    preview = Preview(os.path.join(folder, "vortapix-preview"), work, "sub/effect.txt")
    took = time.monotonic() - started
    preview.stop()
    check(took < 5, "the address comes before a hung first run ends (%.1f s)" % took)

    preview = Preview(exe, work, "later.txt")
    try:
        said = error_line(preview)
        check(said == "vortapix-preview: 'later.txt' does not exist: watching for it to be "
              "written\n", "a missing instruction file is said on the terminal: %r" % said)
        save(os.path.join(work, "later.txt"), effect(4))
        check(preview.state(lambda s: used(s) == 4) is not None,
              "the file is run once it is written")
    finally:
        preview.stop()
        os.remove(os.path.join(work, "later.txt"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preview", required=True)
    parser.add_argument("--bitmap", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "sub"))
    shutil.copy(args.bitmap, os.path.join(work, "sub", "ring.bmp"))
    # Bitmap names are relative to where the tool runs: the folder above.
    save(os.path.join(work, "sub", "effect.txt"), effect(30))
    before = sorted(os.listdir(os.path.join(work, "sub")))

    preview = Preview(args.preview, work, "sub/effect.txt")
    try:
        first = preview.state()
        check(first is not None and current(first) and used(first) == 30,
              "the first run is sent: %r" % error_of(first))
        check_requests(preview)
        check_idle_and_slow_clients(preview)
        check_files_that_go_and_come(preview, work)
        check_burst(preview, work)
        check_refusals(args.preview, work, preview.port)
    finally:
        status = preview.stop()
    took = preview.took
    check_link_target(args.preview, work)
    check_start(args.preview, work)
    check(status == -signal.SIGTERM, "SIGTERM ends the preview by that signal (%r)" % status)
    check(took < 0.5, "SIGTERM ends the preview within half a second (%.2f s)" % took)
    check("Note:" not in preview.errors,
          "the preview prints no notes of its own runs: %r" % preview.errors[:300])
    left = sorted(os.listdir(os.path.join(work, "sub")))
    check(left == before, "nothing is left behind: %s" % left)

    return browser.finish()


if __name__ == "__main__":
    sys.exit(main())
