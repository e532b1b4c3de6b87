"""The browser build against the native tool: the same instruction file,
bitmaps and seed give the same table file, the same reports and messages on
standard output and error, the same exit status and the same file mode, in
the Node.js command of the web build as in the native program. With
--package, the same for the vortapix command of the npm package, installed
into a scratch prefix as a user installs it (npm install -g), with its manual.

    web_identity_test.py --native EXE --web build/web/vortapix.js --examples DIR --data DIR --work DIR
                         [--package build/web/vortapix-VERSION.tgz]
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--native", required=True)
parser.add_argument("--web", required=True)
parser.add_argument("--examples", required=True)
parser.add_argument("--data", required=True)
parser.add_argument("--work", required=True)
parser.add_argument("--package")
args = parser.parse_args()

node = shutil.which("node")
if not node or not os.path.exists(args.web):
    print("SKIP: no node or no web build at", args.web)
    sys.exit(77)

# name, command line after the program, environment additions, files to write first
SEEDED = [("--seed", "1"), ("--seed", "1700000000"), ("--seed", "4294967297")]
CASES = []
for example in ("explode", "fountain", "swirl"):
    for option, seed in SEEDED:
        CASES.append(("%s seed %s" % (example, seed), [option, seed, example + ".txt", "out.msc"], {}, {}))
for workload in ("transcendental", "boundary"):
    for option, seed in SEEDED[:2]:
        CASES.append(("%s seed %s" % (workload, seed), [option, seed, workload + ".txt", "out.msc"], {}, {}))
CASES += [
    ("epoch past 2038", ["explode.txt", "out.msc"], {"SOURCE_DATE_EPOCH": "2147483648"}, {}),
    ("rnd in the expressions", ["--seed", "9", "fountain.txt", "out.msc"], {}, {}),
    ("usage", [], {}, {}),
    ("help", ["--help"], {}, {}),
    ("version", ["--version"], {}, {}),
    ("wrong count", ["a", "b", "c"], {}, {}),
    ("missing instruction file", ["--seed", "1", "none.txt", "out.msc"], {}, {}),
    ("bad seed", ["--seed", "-1", "explode.txt", "out.msc"], {}, {}),
    ("seed beyond 64 bits", ["--seed", "99999999999999999999", "explode.txt", "out.msc"], {}, {}),
    ("syntax error", ["--seed", "1", "bad.txt", "out.msc"], {}, {"bad.txt": "10 ring.bmp <x+*2;y>\n"}),
    ("unknown function", ["--seed", "1", "bad.txt", "out.msc"], {}, {"bad.txt": "10 ring.bmp <foo(x);y>\n"}),
    ("not a number", ["--seed", "1", "bad.txt", "out.msc"], {}, {"bad.txt": "10 ring.bmp <ln(-1);y>\n"}),
    ("missing bitmap", ["--seed", "1", "bad.txt", "out.msc"], {}, {"bad.txt": "10 nothere.bmp <x;y>\n"}),
    ("not a bitmap", ["--seed", "1", "bad.txt", "out.msc"], {}, {"bad.txt": "10 bad.txt <x;y>\n"}),
    ("too many points", ["--seed", "1", "bad.txt", "out.msc"], {},
     {"bad.txt": "3000 ring.bmp <x;y>\n1000 logo.bmp <x;y>\n"}),
    ("NUL byte", ["--seed", "1", "bad.txt", "out.msc"], {}, {"bad.txt": "10 ring.bmp <x\0;y>\n"}),
    ("no point set", ["--seed", "1", "empty.txt", "out.msc"], {}, {"empty.txt": "# nothing\n"}),
    ("hard number texts", ["--seed", "1", "numbers.txt", "out.msc"], {},
     {"numbers.txt": "".join("100 ring.bmp <x*%s;y*%s>\n" % pair for pair in [
         ("0.1", "2.2250738585072011e-308"), ("9007199254740993e-15", "4.9406564584124654e-324"),
         ("1.7976931348623157e308/1e308", "2.4703282292062327e-324"),
         ("123456789012345678901234567890e-29", "0.30000000000000004"),
         ("8.589973e9/1e9", "1e-400+0.5"), ("1e400/1e400", "7.038531e-26*1e25")])}),
]

failures = []


def run(program, folder, case_args, extra_env):
    env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
    env.update(extra_env)
    with open(os.path.join(folder, "out.msc"), "wb") as f:
        f.write(b"previous")
    result = subprocess.run(program + case_args, cwd=folder, env=env, capture_output=True, timeout=120)
    out = os.path.join(folder, "out.msc")
    with open(out, "rb") as f:
        tables = f.read()
    mode = stat.S_IMODE(os.stat(out).st_mode)
    return result.returncode, result.stdout, result.stderr, tables, mode


def folder_for(name, files):
    folder = os.path.join(args.work, name)
    os.makedirs(folder, exist_ok=True)
    for source_dir in (args.examples, args.data):
        for entry in os.listdir(source_dir):
            if entry.endswith((".txt", ".bmp")):
                shutil.copy(os.path.join(source_dir, entry), folder)
    for entry, text in files.items():
        with open(os.path.join(folder, entry), "w") as f:
            f.write(text)
    return folder


def installed_package():
    """The vortapix command of the npm package, installed into a scratch
    prefix with npm, offline: the package needs nothing from a registry."""
    npm = shutil.which("npm")
    if not npm:
        failures.append("no npm to install the package with")
        return None
    prefix = os.path.join(args.work, "npm-prefix")
    result = subprocess.run([npm, "install", "--global", "--prefix", prefix, "--offline", "--no-audit",
                             "--no-fund", os.path.abspath(args.package)], capture_output=True, timeout=120)
    command = os.path.join(prefix, "bin", "vortapix")
    if result.returncode != 0 or not os.access(command, os.X_OK):
        failures.append("npm did not install the package: %r" % result.stderr)
        return None
    if not os.path.isfile(os.path.join(prefix, "share", "man", "man1", "vortapix.1")):
        failures.append("the package's manual was not installed")
    return [command]


shutil.rmtree(args.work, ignore_errors=True)
programs = [("web", [node, os.path.abspath(args.web)])]
if args.package:
    command = installed_package()
    if command:
        programs.append(("npm", command))
for name, case_args, extra_env, files in CASES:
    native = run([os.path.abspath(args.native)], folder_for("native", files), case_args, extra_env)
    for program_name, program in programs:
        other = run(program, folder_for(program_name, files), case_args, extra_env)
        for what, a, b in zip(("status", "standard output", "standard error", "table file", "mode"), native, other):
            if a != b:
                shown_a, shown_b = (a, b) if what != "table file" else (
                    "%d bytes" % len(a), "%d bytes, %d differ" % (len(b), sum(x != y for x, y in zip(a, b))))
                failures.append("%s: the %s differs: native %r, %s %r" % (name, what, shown_a, program_name, shown_b))
        shutil.rmtree(os.path.join(args.work, program_name))
    if name.endswith("seed 1") and native[0] != 0:
        failures.append("%s: the native run failed: %r" % (name, native[2]))
    shutil.rmtree(os.path.join(args.work, "native"))

for failure in failures:
    print("FAIL:", failure)
print("%d cases, %d failures" % (len(CASES), len(failures)))
sys.exit(1 if failures else 0)
