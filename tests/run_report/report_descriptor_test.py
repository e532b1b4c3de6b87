"""The run report's descriptor (VORTAPIX_REPORT_FD) never holds, ends or
changes the run: a pipe whose reader has gone or that nobody reads, and a
descriptor that is one of the run's own inputs. The preview writes no report.

    report_descriptor_test.py --tool EXE --preview EXE --examples DIR --work DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--tool", required=True)
parser.add_argument("--preview", required=True)
parser.add_argument("--examples", required=True)
parser.add_argument("--work", required=True)
args = parser.parse_args()
args.tool, args.preview = os.path.abspath(args.tool), os.path.abspath(args.preview)

REPORT_FD = 3
# Descriptor 3 is held, so that the test's own pipes and files never get it.
placeholder = os.open(os.devnull, os.O_RDONLY)
if placeholder == REPORT_FD:
    placeholder = os.dup(REPORT_FD)
os.dup2(placeholder, REPORT_FD)
# Many notes: more records than a pipe holds (64 KiB) before its reader reads.
MANY_NOTES = "".join(" 10 ring.bmp <x;y>\n" for _ in range(3000)) + "10 ring.bmp <x;y>\n"
BAD = "10 ring.bmp <x+*2;y>\n"


def folder_for(name):
    folder = os.path.join(args.work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for entry in os.listdir(args.examples):
        if entry.endswith((".txt", ".bmp")):
            shutil.copy(os.path.join(args.examples, entry), folder)
    for entry, text in (("many.txt", MANY_NOTES), ("bad.txt", BAD)):
        with open(os.path.join(folder, entry), "w") as f:
            f.write(text)
    with open(os.path.join(folder, "out.msc"), "wb") as f:
        f.write(b"previous")
    return folder


def files(folder):
    found = {}
    for entry in sorted(os.listdir(folder)):
        with open(os.path.join(folder, entry), "rb") as f:
            found[entry] = f.read()
    return found


def run(program, folder, case_args, report):
    """Runs with `report` (a descriptor, or None) as VORTAPIX_REPORT_FD."""
    env = {key: value for key, value in os.environ.items() if key != "VORTAPIX_REPORT_FD"}
    fds = ()
    if report is not None:
        env["VORTAPIX_REPORT_FD"] = str(REPORT_FD)
        fds = (REPORT_FD,)
        os.dup2(report, REPORT_FD)
    start = time.monotonic()
    try:
        result = subprocess.run([program] + case_args, cwd=folder, env=env, pass_fds=fds,
                                capture_output=True, timeout=60)
    finally:
        if report is not None:
            os.dup2(placeholder, REPORT_FD)
    return result, time.monotonic() - start


failures = []
checks = 0


def check(what, condition, detail=""):
    global checks
    checks += 1
    if not condition:
        failures.append("%s %s" % (what, detail))


# A failed report leaves the run as it is: a pipe whose reader has gone, for
# a run that ends well and one that ends with an error.
for name, case_args in (("reader gone", ["--seed", "1", "explode.txt", "out.msc"]),
                        ("reader gone, error", ["--seed", "1", "bad.txt", "out.msc"])):
    plain_folder, piped_folder = folder_for(name + " plain"), folder_for(name)
    plain, _ = run(args.tool, plain_folder, case_args, None)
    read_end, write_end = os.pipe()
    os.close(read_end)
    piped, _ = run(args.tool, piped_folder, case_args, write_end)
    os.close(write_end)
    check(name, (piped.returncode, piped.stdout, piped.stderr) ==
          (plain.returncode, plain.stdout, plain.stderr),
          "status %r %r, without a report %r" % (piped.returncode, piped.stderr, plain.returncode))
    check(name + ": files", files(piped_folder) == files(plain_folder))

# A pipe that nobody reads: the run goes on once it is full, and what it
# holds is records up to where the report stopped.
folder = folder_for("nobody reads")
read_end, write_end = os.pipe()
result, took = run(args.tool, folder, ["--seed", "1", "many.txt", "out.msc"], write_end)
os.close(write_end)
report = b""
while chunk := os.read(read_end, 65536):
    report += chunk
os.close(read_end)
check("nobody reads", result.returncode == 0, "status %r" % result.returncode)
check("nobody reads: the tables", len(files(folder)["out.msc"]) == 32000)
check("nobody reads: the run waits at most a moment", took < 10, "took %.1f s" % took)
check("nobody reads: the report stops", 0 < len(report) <= 65536, "%d bytes" % len(report))
check("nobody reads: the report starts with whole records", report.startswith(b"note 1 0 0 "))

# A descriptor that is one of the run's inputs: refused before any record,
# nothing changed.
for name, target, message in (
        ("the instruction file", "explode.txt",
         b"ERROR: The run report's descriptor 3 (VORTAPIX_REPORT_FD) is the instruction file explode.txt\n"),
        ("a bitmap", "ring.bmp",
         b"ERROR: The run report's descriptor 3 (VORTAPIX_REPORT_FD) is the bitmap ring.bmp of the point set in line 5\n")):
    folder = folder_for(name)
    before = files(folder)
    report = os.open(os.path.join(folder, target), os.O_WRONLY | os.O_APPEND)
    result, _ = run(args.tool, folder, ["--seed", "1", "explode.txt", "out.msc"], report)
    os.close(report)
    check("report into " + name, result.returncode == 1 and result.stderr.endswith(message),
          "status %r, %r" % (result.returncode, result.stderr))
    check("report into " + name + ": nothing changed", files(folder) == before)

# A report file of its own gets the records.
folder = folder_for("report file")
report = os.open(os.path.join(args.work, "report.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
run(args.tool, folder, ["--seed", "1", "bad.txt", "out.msc"], report)
os.close(report)
with open(os.path.join(args.work, "report.txt"), "rb") as f:
    check("a report file", f.read().startswith(b"error 1 "))

# The preview writes no report, even for the notes of the instruction file it reads.
folder = folder_for("preview")
run(args.tool, folder, ["--seed", "1", "many.txt", "out.msc"], None)
report = os.open(os.path.join(args.work, "preview-report.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
result, _ = run(args.preview, folder, ["--sets", "many.txt", "out.msc", "out.csv"], report)
os.close(report)
check("the preview", result.returncode == 0 and b"Note: line 1 " in result.stderr, repr(result.stderr[:200]))
check("the preview writes no report", os.path.getsize(os.path.join(args.work, "preview-report.txt")) == 0)

for failure in failures:
    print("FAIL:", failure)
print("%d passed, %d failed" % (checks - len(failures), len(failures)))
sys.exit(1 if failures else 0)
