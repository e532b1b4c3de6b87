"""The npm package's vortapix-preview, installed as a user installs it
(npm install -g into a scratch prefix, offline), writes the native preview's
include files byte for byte, with its messages and status; what it leaves to
the native program (the pictures drawn) it refuses with a word that says so.

    npm_preview_test.py --native-tool EXE --native-preview EXE --package build/web/vortapix-X.Y.Z.tgz
                        --examples DIR --work DIR
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--native-tool", required=True)
parser.add_argument("--native-preview", required=True)
parser.add_argument("--package", required=True)
parser.add_argument("--examples", required=True)
parser.add_argument("--work", required=True)
args = parser.parse_args()

npm = shutil.which("npm")
packages = glob.glob(args.package)
if not npm or not shutil.which("node") or len(packages) != 1:
    print("SKIP: no npm, no node or no package at", args.package)
    sys.exit(77)

shutil.rmtree(args.work, ignore_errors=True)
prefix = os.path.join(args.work, "prefix")
os.makedirs(prefix)
env = dict(os.environ, npm_config_cache=os.path.join(args.work, "npm-cache"),
           npm_config_update_notifier="false")
subprocess.run([npm, "install", "-g", "--offline", "--no-audit", "--no-fund", "--prefix", prefix,
                os.path.abspath(packages[0])], env=env, check=True, stdout=subprocess.DEVNULL)
installed = os.path.join(prefix, "bin", "vortapix-preview")

with open(os.path.join(args.examples, "explode.txt")) as f:
    explode = f.read()
# name, arguments; each runs in a folder with the examples, the tables of
# explode.txt as a.msc, gone.txt (explode.txt with a bitmap that is missing)
# and same.h, a link to the tables.
CASES = [
    ("a C header of the sets", ["--sets", "explode.txt", "a.msc", "out.h"]),
    ("a NASM include of the used entries", ["a.msc", "out.inc"]),
    ("an .asm of the sets", ["--sets=explode.txt", "a.msc", "out.asm"]),
    ("a 68000 include of all entries", ["-a", "a.msc", "out.i"]),
    ("a set's bitmap missing", ["--sets", "gone.txt", "a.msc", "out.h"]),
    ("a missing instruction file", ["--sets", "nothere.txt", "a.msc", "out.h"]),
    ("no table file", ["explode.txt", "out.h"]),
    ("the include file is the table file", ["a.msc", "same.h"]),
]


def folder_for(name):
    folder = os.path.join(args.work, name)
    shutil.copytree(args.examples, folder, ignore=shutil.ignore_patterns("effects", "CMakeLists.txt"))
    subprocess.run([os.path.abspath(args.native_tool), "--seed", "1", "explode.txt", "a.msc"], cwd=folder,
                   check=True, capture_output=True)
    with open(os.path.join(folder, "gone.txt"), "w") as f:
        f.write(explode.replace("ring.bmp", "gone.bmp"))
    os.symlink("a.msc", os.path.join(folder, "same.h"))
    return folder


def run(program, folder, case_args):
    result = subprocess.run([program] + case_args, cwd=folder, capture_output=True, timeout=60)
    files = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        if not os.path.islink(path):
            with open(path, "rb") as f:
                files[entry] = f.read()
    return result.returncode, result.stdout, result.stderr, files


failures = []
checks = 0
for number, (name, case_args) in enumerate(CASES):
    native = run(os.path.abspath(args.native_preview), folder_for("%d-native" % number), case_args)
    npm_run = run(installed, folder_for("%d-npm" % number), case_args)
    for what, a, b in zip(("status", "standard output", "standard error", "files"), native, npm_run):
        checks += 1
        if a != b:
            failures.append("%s: the %s differs: native %r, npm %r" % (
                name, what, sorted(a) if what == "files" else a, sorted(b) if what == "files" else b))

folder = folder_for("a picture")
status, out, err, files = run(installed, folder, ["a.msc", "out.gif"])
checks += 1
if status != 2 or b"native vortapix-preview" not in err or "out.gif" in files:
    failures.append("a picture: status %r, %r" % (status, err))

for failure in failures:
    print("FAIL:", failure)
print("%d passed, %d failed" % (checks - len(failures), len(failures)))
sys.exit(1 if failures else 0)
