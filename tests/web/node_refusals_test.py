"""The Node.js command refuses what the native tool refuses: on a table of
hostile cases (standard output that is an input, inputs that are no regular
file or never end, links that loop or were planted by another user, and
the tables written to standard output by its name) both
give the same status, the same standard output and error and leave the
same files. Then runs at once in one folder must not remove each other's
temporary files, nor one that a live process still holds.

    node_refusals_test.py --native EXE --web build/web/vortapix.js --examples DIR

Runs as another user need root (they are skipped otherwise); every run
happens in a scratch folder under the system's temporary folder, with
copies of the programs, so that any user can reach them whatever the
checkout's permissions.
"""

import argparse
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--native", required=True)
parser.add_argument("--web", required=True)
parser.add_argument("--examples", required=True)
args = parser.parse_args()

node = shutil.which("node")
if not node or not os.path.exists(args.web):
    print("SKIP: no node or no web build at", args.web)
    sys.exit(77)

scratch = tempfile.mkdtemp(prefix="vortapix-refusals-")
os.chmod(scratch, 0o755)
programs = os.path.join(scratch, "programs")
os.mkdir(programs)
for source in (args.native, args.web, os.path.join(os.path.dirname(args.web), "vortapix.wasm")):
    shutil.copy(source, programs)
for entry in os.listdir(programs):
    os.chmod(os.path.join(programs, entry), 0o755)
TOOLS = {
    "native": [os.path.join(programs, os.path.basename(args.native))],
    "node": [node, os.path.join(programs, os.path.basename(args.web))],
}
OTHER_USER, PLANTER = 65534, 65533  # nobody, and a user of no name
as_root = os.geteuid() == 0


# Setups: each makes the folder's extra files; `sticky` makes the folder
# world-writable and sticky, as /tmp is.
def fifo(name):
    return lambda folder: os.mkfifo(os.path.join(folder, name))


def link(name, target, owner=None):
    def make(folder):
        path = os.path.join(folder, name)
        os.symlink(target, path)
        if owner is not None:
            os.lchown(path, owner, owner)
    return make


def text(name, content):
    def make(folder):
        with open(os.path.join(folder, name), "w") as f:
            f.write(content)
    return make


def sticky(folder):
    os.chmod(folder, 0o1777)


# name, arguments, setups, standard output ("append:NAME", "read-only" or
# None for a pipe), user to run as, text written into a FIFO after a second
CASES = [
    ("standard output appended to the instruction file", ["--seed", "1", "explode.txt", "out.msc"],
     [], "append:explode.txt", None, None),
    ("standard output appended to a bitmap", ["--seed", "1", "explode.txt", "out.msc"],
     [], "append:ring.bmp", None, None),
    ("standard output open for reading", ["--seed", "1", "explode.txt", "out.msc"],
     [], "read-only", None, None),
    ("the tables to /dev/stdout, appended to a log", ["--seed", "1", "explode.txt", "/dev/stdout"],
     [], "append:log.txt", None, None),
    ("the tables to /dev/stdout, a pipe", ["--seed", "1", "explode.txt", "/dev/stdout"],
     [], None, None, None),
    ("/dev/null as instruction file", ["--seed", "1", "/dev/null", "out.msc"], [], None, None, None),
    ("a directory as instruction file", ["--seed", "1", ".", "out.msc"], [], None, None, None),
    ("/dev/zero as instruction file", ["--seed", "1", "/dev/zero", "out.msc"], [], None, None, None),
    ("a FIFO as instruction file, no writer", ["--seed", "1", "in.fifo", "out.msc"],
     [fifo("in.fifo")], None, None, None),
    ("a FIFO as instruction file, written", ["--seed", "1", "in.fifo", "out.msc"],
     [fifo("in.fifo")], None, None, "40 ring.bmp <x/2;y/2>\n"),
    ("a FIFO as bitmap", ["--seed", "1", "fifo.txt", "out.msc"],
     [fifo("ring.fifo"), text("fifo.txt", "10 ring.fifo <x;y>\n")], None, None, None),
    ("a link loop as instruction file", ["--seed", "1", "loop1", "out.msc"],
     [link("loop1", "loop2"), link("loop2", "loop1")], None, None, None),
    ("a link loop as output", ["--seed", "1", "explode.txt", "loop1"],
     [link("loop1", "loop2"), link("loop2", "loop1")], None, None, None),
    ("a link loop as bitmap", ["--seed", "1", "loop.txt", "out.msc"],
     [link("loop1", "loop2"), link("loop2", "loop1"), text("loop.txt", "10 loop1 <x;y>\n")],
     None, None, None),
    ("output in a missing folder", ["--seed", "1", "explode.txt", "nothere/out.msc"],
     [], None, None, None),
    ("output that is the instruction file by a link", ["--seed", "1", "explode.txt", "in.link"],
     [link("in.link", "explode.txt")], None, None, None),
    ("a user's own link in a sticky folder", ["--seed", "1", "explode.txt", "mine.msc"],
     [sticky, link("mine.msc", "mine-target.msc", OTHER_USER)], None, OTHER_USER, None),
    ("a link planted by another user in a sticky folder", ["--seed", "1", "explode.txt", "planted.msc"],
     [sticky, link("planted.msc", "planted-target.msc", PLANTER)], None, OTHER_USER, None),
]


def snapshot(folder):
    """Every entry of the folder: a file's bytes and mode, a link's target, a FIFO's kind."""
    entries = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            entries[entry] = ("link", os.readlink(path))
        elif stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                entries[entry] = ("file", oct(stat.S_IMODE(st.st_mode)), f.read())
        else:
            entries[entry] = ("kind", stat.S_IFMT(st.st_mode))
    return entries


def case_folder(name, setups):
    folder = os.path.join(scratch, name)
    os.mkdir(folder)
    for entry in os.listdir(args.examples):
        if entry.endswith((".txt", ".bmp")):
            shutil.copy(os.path.join(args.examples, entry), folder)
    with open(os.path.join(folder, "out.msc"), "wb") as f:
        f.write(b"previous")
    for setup in setups:
        setup(folder)
    return folder


def feed_fifo(path, content):
    time.sleep(1)
    with open(path, "w") as f:
        f.write(content)


def run(tool, folder, case_args, output, user, written):
    env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
    stdout = subprocess.PIPE
    opened = None
    if output == "read-only":
        opened = open(os.path.join(folder, "explode.txt"), "rb")
    elif output:
        opened = open(os.path.join(folder, output.split(":", 1)[1]), "ab")
    if opened:
        stdout = opened
    preexec = None
    if user is not None:
        def preexec():
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
    feeder = None
    if written is not None:
        feeder = threading.Thread(target=feed_fifo, args=(os.path.join(folder, "in.fifo"), written))
        feeder.start()
    try:
        result = subprocess.run(TOOLS[tool] + case_args, cwd=folder, env=env, stdout=stdout,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                preexec_fn=preexec, timeout=60)
    finally:
        if opened:
            opened.close()
        if feeder:
            feeder.join()
    return result.returncode, result.stdout, result.stderr


failures = []
ran = 0
for name, case_args, setups, output, user, written in CASES:
    if user is not None and not as_root:
        print("skipped (needs root):", name)
        continue
    ran += 1
    results = {}
    for tool in TOOLS:
        folder = case_folder("%d-%s" % (ran, tool), setups)
        status, out, err = run(tool, folder, case_args, output, user, written)
        results[tool] = (status, out, err, snapshot(folder))
    for what, a, b in zip(("status", "standard output", "standard error", "files"),
                          results["native"], results["node"]):
        if a != b:
            failures.append("%s: the %s differs: native %r, node %r" % (name, what, a, b))

# Three runs at once into three outputs of one folder, again and again: no
# run may take another's temporary file for abandoned.
ROUNDS = 20
folder = case_folder("at-once", [])
lost = []
for round in range(ROUNDS):
    runs = [subprocess.Popen(TOOLS["node"] + ["--seed", "1", "explode.txt", out], cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for out in ("a.msc", "b.msc", "c.msc")]
    for process in runs:
        _, err = process.communicate(timeout=60)
        if process.returncode != 0:
            lost.append(err.decode(errors="replace"))
if lost:
    failures.append("%d of %d runs at once failed: %s" % (len(lost), 3 * ROUNDS, lost[0]))

# A temporary file whose writer still runs stays; one whose writer has
# ended goes; one of the native tool's (which Node cannot test) stays.
host = 2166136261
for c in socket.gethostname():
    host = ((host ^ ord(c)) * 16777619) & 0xFFFFFFFF
writer = subprocess.Popen(["sleep", "60"])
gone = subprocess.Popen(["true"])
gone.wait()
held = ".vortapix-Held0001-%d-%08x" % (writer.pid, host)
abandoned = ".vortapix-Gone0001-%d-%08x" % (gone.pid, host)
native_kind = ".vortapix-Native01"
for entry in (held, abandoned, native_kind):
    open(os.path.join(folder, entry), "w").close()
subprocess.run(TOOLS["node"] + ["--seed", "1", "explode.txt", "a.msc"], cwd=folder,
               stdout=subprocess.DEVNULL, check=True)
writer.kill()
writer.wait()
left = sorted(entry for entry in os.listdir(folder) if entry.startswith(".vortapix-"))
if left != sorted([held, native_kind]):
    failures.append("temporary files left %r, expected %r" % (left, sorted([held, native_kind])))

shutil.rmtree(scratch, ignore_errors=True)
for failure in failures:
    print("FAIL:", failure)
print("%d passed, %d failed" % (ran + 2 - len(failures), len(failures)))
sys.exit(1 if failures else 0)
