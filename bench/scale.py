#!/usr/bin/python3
"""Scale run: a generated catalog and disk of N entries and N files.

Usage: bench/scale.py PATH/TO/talvern [N ...]   (default N: 10000 30000)

For each N it builds, in a fresh temporary folder, a catalog of N entries
(with continuation lines) and N files spread over three search folders, and a
TALVERN.DEF with the standard 11-field table. Of every ten entries eight have
their file on disk (one in five of those with a differing size, one in seven
with a differing date), one is offline (its file on disk too) and one has no
file; for that one a file the catalog lacks is on disk instead. The binary
runs in the folder with its output in a pipe; the script reports wall time
and peak memory, and checks the closing counts of TALVERN.SUM.

In a pipe the title animation is not paced, so the times are the work
alone; compare their growth between sizes.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FOLDERS = ["D1", "D2", "D3"]
FIELDS = [("NAME", "C", 12), ("SIZE", "N", 9), ("DATE", "D", 8), ("DESCRIPT", "C", 43),
          ("CODE", "C", 3)] + [("EXT%d" % i, "C", 74) for i in range(1, 6)] + [("OFFLINE", "L", 1)]


def local_time(year, month, day):
    return time.mktime((year, month, day, 12, 0, 0, 0, 0, -1))


def main_line(name, size, date, offline, description):
    # Columns: name 1-12, size 15-22, date 24-31, offline mark 33,
    # description 34-76, code 77-79.
    line = "%-12s  %8d %s %s%-43s%s" % (name, size, date, "*" if offline else " ",
                                        description[:43], "CMP")
    assert len(line) == 79, line
    return line


def build(folder, n):
    for sub in FOLDERS:
        os.mkdir(os.path.join(folder, sub))
    lines = []
    expected = {"verified": 0, "offline": 0, "added": 0, "removed": 0}

    def make(name, index, size, year, month, day):
        path = os.path.join(folder, FOLDERS[index % 3], name)
        with open(path, "wb"):
            pass
        os.truncate(path, size)
        stamp = local_time(year, month, day)
        os.utime(path, (stamp, stamp))

    for i in range(n):
        name = "E%07d.DAT" % i
        size = 1000 + i % 50000
        month, day, year = 1 + i % 12, 1 + i % 28, 1980 + i % 20
        date = "%02d-%02d-%02d" % (month, day, year % 100)
        kind = i % 10
        if i % 5 == 0:
            lines.append("  " + ("continuation of entry %d" % i).ljust(77))
        lines.append(main_line(name, size, date, kind == 8, "Generated entry %d" % i))
        if kind < 8:
            disk_size = size + 1 if i % 5 == 1 else size
            disk_day = day + 1 if i % 7 == 2 else day
            make(name, i, disk_size, year, month, disk_day)
            expected["verified"] += 1
        elif kind == 8:
            make(name, i, size, year, month, day)
            expected["offline"] += 1
        else:
            make("N%07d.DAT" % i, i, 512, 1995, 5, 5)
            expected["removed"] += 1
            expected["added"] += 1
    # The pass reads the catalog from its last line up; order is immaterial
    # here, but the first line must be a main line of full length.
    with open(os.path.join(folder, "CATALOG.QEL"), "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("ascii"))

    definition = [
        "CATALOG.QEL  catalog",
        "NEW  code of added files",
        "43  description width",
        "Added by the scale run>",
        "5  extended lines",
        "SCALE.DBF  output",
        "11  fields",
    ] + ["%s,%s,%d" % field for field in FIELDS] + ["3  search folders"] + [
        sub + "\\" for sub in FOLDERS]
    with open(os.path.join(folder, "TALVERN.DEF"), "wb") as out:
        out.write("".join(line + "\r\n" for line in definition).encode("ascii"))
    expected["total"] = expected["verified"] + expected["offline"] + expected["added"]
    return expected


def run(binary, folder):
    """Runs the binary with its output in a pipe: (rc, seconds, peak kB)."""
    use_time = os.access("/usr/bin/time", os.X_OK)
    report = os.path.join(folder, "time.txt")
    command = ["/usr/bin/time", "-v", "-o", report, binary] if use_time else [binary]
    start = time.monotonic()
    child = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    child.stdout.read()
    child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss  # kB on Linux; the child alone (wait4)
    if use_time:
        with open(report) as text:
            found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text.read())
        if found:
            peak = int(found.group(1))
    return child.returncode, seconds, peak


def closing_counts(folder):
    with open(os.path.join(folder, "TALVERN.SUM"), "rb") as summary:
        text = summary.read().decode("cp437")
    counts = {}
    for key, words in [("verified", "pre-existing"), ("offline", "pre-verified"),
                       ("added", "file(s) added"), ("removed", "file(s) removed"),
                       ("total", "Total files")]:
        found = re.search(r"^ *%?(\d+) " + re.escape(words), text, re.M)
        counts[key] = int(found.group(1)) if found else None
    return counts


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    binary = os.path.abspath(sys.argv[1])
    sizes = [int(n) for n in sys.argv[2:]] or [10000, 30000]
    print("%8s %8s %10s %12s  %s" % ("entries", "files", "wall s", "peak RSS kB", "check"))
    results = []
    for n in sizes:
        folder = tempfile.mkdtemp(prefix="talvern-scale-")
        try:
            expected = build(folder, n)
            rc, seconds, peak = run(binary, folder)
            counts = closing_counts(folder) if rc == 0 else {}
            check = "ok" if rc == 0 and counts == expected else (
                "exit %d, counts %s, expected %s" % (rc, counts, expected))
            files = sum(len(os.listdir(os.path.join(folder, sub))) for sub in FOLDERS)
            print("%8d %8d %10.2f %12d  %s" % (n, files, seconds, peak, check))
            results.append((n, seconds, check == "ok"))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 0 if all(ok for _, _, ok in results) else 1


if __name__ == "__main__":
    sys.exit(main())
