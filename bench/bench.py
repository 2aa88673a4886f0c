#!/usr/bin/env python3
"""Benchmark: talvern side by side with the least work any run must do.

Usage: bench/bench.py PATH/TO/talvern [--sizes 10000,100000] [--runs 5]
                      [--cases convert,full] [--zones UTC,Europe/Berlin]
                      [--cpus all,1] [--work DIR]

Two cases, each at every size N:

  convert  a catalog of N entries (and N/5 continuation lines) and an empty
           search list: every entry is kept, dated by its own date text.
  full     the same catalog and N files in three search folders, dated at
           times spread over 1980-2107: of every ten entries eight have
           their file on disk (one in five of those with another size, one
           in seven with another day), one is offline (its file on disk
           too) and one has no file, for which a file the catalog lacks is
           on disk instead.

The full case runs in each time zone of --zones (TZ set for every command;
the files' days are local days) and on the CPUs of --cpus: "all" those this
script may use, "1" the first of them alone, as taskset pins a command.

The least work (least_run.c, with least_common.c, least_disk.c and
least_zone.c) is built with the system C compiler at -O2 and does the whole
run in one process. It lists each search folder once: the short names
(readdir), then one fstatat per name relative to the open folder, each date
from a table of the time zone's offsets taken down once while the names are
read (localtime_r every four days, each change found to the second), into
one hash table of the 12-byte upper-cased names. It reads the catalog once,
backward, in 64 KiB blocks of whole lines, lays out each 447-byte record
and looks its name up, adds the files no record names, per folder in name
order, and writes the database and the summary in 64 KiB blocks to
temporary files, which it syncs and renames over their places, the earlier
database kept as SCALE.DBF.bak, before syncing their folder. As talvern does,
it brings the table's memory near ahead of use: the slots of the names some
files on while it fills the table, and a catalog name's slot two lines
before its look-up, that slot's file one line before. It takes its settings on its command line: no
TALVERN.DEF read, no screen. For the full case it runs twice: by one thread
("1 thr."), and with as many threads as talvern lists with ("same thr.":
the CPUs it may use, at most 8, none besides the calling one on one CPU),
sharing the work out as talvern does (the names a folder a thread, then the
stat calls in ranges of 4096 names; talvern starts a folder's stat calls as
soon as its names are in).

The limit probe (least_limit.c) is the machine's floor for the case, run
with talvern's threads: four phases one after the other, each timed alone,
the folders' names read at once (a folder a thread, getdents64), their
files stat'ed in ranges of 4096 names, the database's bytes (as many as
talvern writes) written in 1 MiB pieces, their writeback started every
8 MiB, synced and renamed over an earlier copy, and the catalog read. Their sum is the limit; a run that overlaps the
phases may beat it. Talvern runs with TALVERN_PHASE_TIMES set and prints
its own phase times, reported beside the probe's. Ratios are medians of
the ratios round by round, the commands having run in turn.

Each case first runs once each way as a warm-up; both least-work runs'
databases and summaries must be the same bytes as talvern's (the header date
is today's in all), and the closing counts in TALVERN.SUM must be the
expected ones. Then the commands run in turn, --runs times each, with their
output in a pipe; wall time, CPU time and peak resident memory are reported
as medians. They come from wait4 in measure.c, a small launcher: a child's
peak memory counts that of the process it was started from until its exec,
which would be this script's. The load of the machine is printed before and
after.

Cases are generated into --work (default: a temporary folder, removed at the
end); with --work given they are kept and reused by the next run.
"""

import argparse
import calendar
import datetime
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zoneinfo

BENCH = os.path.dirname(os.path.abspath(__file__))
# Raised whenever the generated cases change, so cached ones are rebuilt.
CASE_FORM = "2"
FOLDERS = ["D1", "D2", "D3"]
FIELDS = [("NAME", "C", 12), ("SIZE", "N", 9), ("DATE", "D", 8), ("DESCRIPT", "C", 43),
          ("CODE", "C", 3)] + [("EXT%d" % i, "C", 74) for i in range(1, 6)] + [("OFFLINE", "L", 1)]
OUTPUT = "SCALE.DBF"
SUMMARY = "TALVERN.SUM"
# The least work writes its database and summary of the same names here,
# inside the case folder, where no search folder reaches.
LEAST_FOLDER = "least"
# The limit probe's database, there too, renamed over its copy of the run
# before.
LIMIT_OUTPUT = "LIMIT.DBF"
# Set for talvern's runs: it then prints its phase times to the standard
# error.
PHASE_TIMES = {"TALVERN_PHASE_TIMES": "1"}
LIMIT_PHASES = ["names", "stats", "write", "read"]
ADDED_DESCRIPTION = "Added by the benchmark>"
ADDED_CODE = "NEW"
CASES = ["convert", "full"]


def note(text):
    sys.stdout.flush()
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- the cases

def entry_facts(i):
    """Name, catalog size, (month, day, year) and time of day (seconds after
    midnight UTC, 06:00 to 18:00, so the day is the same in every zone from
    UTC-6 to UTC+6) of entry i, the days spread over 1980-2107."""
    h = (i * 2654435761) & 0xFFFFFFFF
    return ("E%07d.DAT" % i, 1000 + i % 50000,
            (1 + (h >> 7) % 12, 1 + (h >> 11) % 28, 1980 + h % 128), 6 * 3600 + (h >> 16) % 43200)


def write_catalog(path, n):
    """Writes the catalog; gives the number of entries marked offline."""
    lines = []
    for i in range(n):
        name, size, (month, day, year), _ = entry_facts(i)
        if i % 5 == 0:
            lines.append("  " + ("continuation of entry %d" % i).ljust(77))
        # Columns: name 1-12, size 15-22, date 24-31, offline mark 33,
        # description 34-76, code 77-79.
        lines.append("%-12s  %8d %02d-%02d-%02d %s%-43sCMP" % (
            name, size, month, day, year % 100, "*" if i % 10 == 8 else " ",
            "Generated entry %d" % i))
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    return sum(1 for i in range(n) if i % 10 == 8)


def write_definition(path, folders):
    lines = [
        "CATALOG.QEL  catalog",
        "%s  code of added files" % ADDED_CODE,
        "43  description width",
        ADDED_DESCRIPTION,
        "5  extended lines",
        "%s  output" % OUTPUT,
        "11  fields",
    ] + ["%s,%s,%d" % field for field in FIELDS] + ["%d  search folders" % len(folders)] + [
        folder + "\\" for folder in folders]
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def write_files(folder, n):
    """The full case's files; gives the closing counts the run must reach."""

    def make(name, i, size, month, day, year, time_of_day):
        stamp = calendar.timegm((year, month, day, 0, 0, 0, 0, 0, 0)) + time_of_day
        fd = os.open(os.path.join(folder, FOLDERS[i % 3], name),
                     os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            os.ftruncate(fd, size)
            os.utime(fd, (stamp, stamp))
        finally:
            os.close(fd)

    for sub in FOLDERS:
        os.mkdir(os.path.join(folder, sub))
    counts = {"verified": 0, "offline": 0, "added": 0, "removed": 0}
    for i in range(n):
        name, size, (month, day, year), time_of_day = entry_facts(i)
        kind = i % 10
        if kind < 8:
            make(name, i, size + 1 if i % 5 == 1 else size, month,
                 day + 1 if i % 7 == 2 else day, year, time_of_day)
            counts["verified"] += 1
        elif kind == 8:
            make(name, i, size, month, day, year, time_of_day)
            counts["offline"] += 1
        else:
            make("N%07d.DAT" % i, i, 512, month, day, year, time_of_day)
            counts["removed"] += 1
            counts["added"] += 1
    counts["total"] = counts["verified"] + counts["offline"] + counts["added"]
    return counts


def prepare(work, case, n):
    """The case's folder, generated unless a finished one is there."""
    folder = os.path.join(work, "%s-%d" % (case, n))
    marker = os.path.join(folder, "case.json")
    try:
        with open(marker) as text:
            facts = json.load(text)
        if facts.get("form") == CASE_FORM:
            return folder, facts
    except (OSError, ValueError):
        pass
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    note("generating %s %d ..." % (case, n))
    started = time.perf_counter()
    offline = write_catalog(os.path.join(folder, "CATALOG.QEL"), n)
    write_definition(os.path.join(folder, "TALVERN.DEF"), FOLDERS if case == "full" else [])
    facts = {"form": CASE_FORM, "files": n if case == "full" else 0}
    if case == "full":
        facts["counts"] = write_files(folder, n)
    else:
        facts["counts"] = {"verified": 0, "offline": offline, "added": 0, "removed": 0,
                           "total": n}
    with open(marker, "w") as text:
        json.dump(facts, text)
    note("  %.1f s" % (time.perf_counter() - started))
    return folder, facts


# ------------------------------------------------------- building and running

def compiler():
    for name in [os.environ.get("CC"), "cc", "gcc", "clang"]:
        if name and shutil.which(name):
            return name
    sys.exit("bench: no C compiler found (set CC)")


def build_least(into):
    cc = compiler()
    os.makedirs(into, exist_ok=True)
    programs = {}
    for name, sources in [("least_run", ["least_run.c", "least_common.c", "least_disk.c",
                                         "least_pool.c", "least_zone.c"]),
                          ("least_limit", ["least_limit.c", "least_pool.c"]),
                          ("measure", ["measure.c"])]:
        target = os.path.join(into, name)
        subprocess.run([cc, "-O2", "-pthread", "-o", target] +
                       [os.path.join(BENCH, source) for source in sources], check=True)
        programs[name] = target
    return programs


def run(command, cwd, programs, setting, extra=None):
    """Runs a command with its output in a pipe, in the time zone and on the
    CPUs of `setting` and with the variables `extra` added to its
    environment: (exit status, output, wall s, CPU s, peak KiB), measured by
    the launcher."""
    # Start every run with no dirty pages left by the one before it.
    os.sync()
    environment = dict(os.environ, TZ=setting.zone, **(extra or {}))
    report, report_end = os.pipe()
    try:
        child = subprocess.Popen([programs["measure"], str(report_end)] + command, cwd=cwd,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, pass_fds=(report_end,),
                                 env=environment,
                                 preexec_fn=lambda: os.sched_setaffinity(0, setting.cpus))
        os.close(report_end)
        report_end = None
        output, _ = child.communicate()
        with os.fdopen(report, "r") as text:
            report = None
            figures = text.read().split()
    finally:
        for fd in (report, report_end):
            if fd is not None:
                os.close(fd)
    if len(figures) != 4:
        return child.returncode, output, 0.0, 0.0, 0
    return int(figures[0]), output, float(figures[1]), float(figures[2]), int(figures[3])


class Setting:
    """A time zone and the CPUs the commands may run on."""

    def __init__(self, zone, cpus_name, cpus):
        self.zone = zone
        self.cpus_name = cpus_name
        self.cpus = cpus
        self.threads = listing_threads(cpus)

    def today(self):
        return datetime.datetime.now(zoneinfo.ZoneInfo(self.zone)).date()


def quota_cpus():
    """The least CPU quota of this process's control group (v2) and those
    above it, in whole CPUs rounded up; None for none."""
    try:
        with open("/proc/self/cgroup") as text:
            group = next((line[3:].strip() for line in text if line.startswith("0::/")), None)
        with open("/proc/self/mountinfo") as text:
            mounts = [line.split(" - ")[0].split() for line in text
                      if " - cgroup2 " in line]
    except OSError:
        return None
    least = None
    for fields in mounts:
        root, top = fields[3], fields[4]
        if group is None or (root != "/" and group != root and not group.startswith(root + "/")):
            continue
        folder = (top + (group if root == "/" else group[len(root):])).rstrip("/")
        while True:
            try:
                with open(os.path.join(folder, "cpu.max")) as text:
                    quota, period = text.read().split()
                cpus = -(-int(quota) // int(period))
                if cpus > 0 and (least is None or cpus < least):
                    least = cpus
            except (OSError, ValueError):
                pass
            if len(folder) <= len(top):
                break
            folder = folder[:folder.rindex("/")]
        break
    return least


def cpus_text(cpus_name):
    return "1 CPU" if cpus_name == "1" else "%s CPUs" % cpus_name


def listing_threads(cpus):
    """The threads talvern lists with on the CPUs `cpus`."""
    usable = len(cpus)
    quota = quota_cpus()
    if quota is not None:
        usable = min(usable, quota)
    return 0 if usable <= 1 else min(usable, 8)


def database_bytes(facts):
    """The size of the database the case's run writes: header, records and
    end mark."""
    header = 32 + 32 * len(FIELDS) + 1
    record = 1 + sum(field[2] for field in FIELDS)  # the deletion flag first
    return header + facts["counts"]["total"] * record + 1


def commands(case, binary, programs, day, threads, facts):
    """The commands to time, by who runs them: talvern, the least work,
    for the full case the least work with talvern's threads, and the limit
    probe (with talvern's threads)."""
    least = [programs["least_run"], "CATALOG.QEL", os.path.join(LEAST_FOLDER, OUTPUT),
             os.path.join(LEAST_FOLDER, SUMMARY), day.strftime("%Y%m%d"), ADDED_DESCRIPTION,
             ADDED_CODE]
    limit = [programs["least_limit"], "-j", str(threads), "CATALOG.QEL",
             os.path.join(LEAST_FOLDER, LIMIT_OUTPUT), str(database_bytes(facts))]
    if case == "convert":
        return {"talvern": [binary], "least work": least, "limit": limit}
    return {"talvern": [binary], "least work": least + FOLDERS,
            "same threads": least[:1] + ["-j", str(threads)] + least[1:] + FOLDERS,
            "limit": limit + FOLDERS}


def phase_times(output, pattern):
    """The phases and their seconds a command printed, by `pattern`'s
    groups (name, seconds), in their order."""
    text = output.decode("latin-1", "replace")
    return {found.group(1): float(found.group(2)) for found in re.finditer(pattern, text, re.M)}


def limit_phases(output):
    return phase_times(output, r"^(names|stats|write|read) ([0-9.]+)$")


def talvern_phases(output):
    return phase_times(output, r"^talvern phase ([a-z ]+?) ([0-9.]+)$")


def closing_counts(folder):
    with open(os.path.join(folder, SUMMARY), "rb") as summary:
        text = summary.read().decode("cp437")
    counts = {}
    for key, words in [("verified", "pre-existing"), ("offline", "pre-verified"),
                       ("added", "file(s) added"), ("removed", "file(s) removed"),
                       ("total", "Total files")]:
        found = re.search(r"^ *%?(\d+) " + re.escape(words), text, re.M)
        counts[key] = int(found.group(1)) if found else None
    return counts


def first_difference(path_a, path_b):
    """The offset of the first byte in which two files differ, or None."""
    block = 1 << 20
    with open(path_a, "rb") as a, open(path_b, "rb") as b:
        at = 0
        while True:
            x, y = a.read(block), b.read(block)
            if x != y:
                return at + next((i for i in range(min(len(x), len(y))) if x[i] != y[i]),
                                 min(len(x), len(y)))
            if not x:
                return None
            at += len(x)


def differences(folder, who):
    """How the outputs of `who`'s warm-up run differ from talvern's, as
    texts."""
    problems = []
    for name in [OUTPUT, SUMMARY]:
        ours, least = os.path.join(folder, name), os.path.join(folder, LEAST_FOLDER, name)
        if not os.path.exists(least):
            problems.append("%s wrote no %s" % (who, name))
            continue
        at = first_difference(ours, least)
        if at is None:
            continue
        if name != OUTPUT:
            where = "byte %d" % at
        elif at < 385:
            where = "header byte %d" % at
        else:
            where = "record %d, position %d" % ((at - 385) // 447 + 1, (at - 385) % 447 + 1)
        problems.append("%s's %s differs from talvern's (%d and %d bytes), first at %s" % (
            who, name, os.path.getsize(least), os.path.getsize(ours), where))
    return problems


def warm_up(case, folder, facts, binary, programs, setting):
    """Runs each command once and checks the outputs; gives the commands
    and the problems found, as texts."""
    problems = []
    for _ in range(2):
        # The header dates are today's; a run that spans midnight is redone.
        day = setting.today()
        problems = []
        runs = commands(case, binary, programs, day, setting.threads, facts)
        for who, command in runs.items():
            status, output, *_rest = run(command, folder, programs, setting,
                                         PHASE_TIMES if who == "talvern" else None)
            if status != 0:
                problems.append("%s exited with %d: %s" % (
                    who, status, output.decode("latin-1", "replace").strip()[-300:]))
                break
            if who == "talvern":
                with open(os.path.join(folder, OUTPUT), "rb") as file:
                    count = int.from_bytes(file.read(8)[4:8], "little")
                if count != facts["counts"]["total"]:
                    problems.append("the database holds %d records, not %d" % (
                        count, facts["counts"]["total"]))
                if closing_counts(folder) != facts["counts"]:
                    problems.append("closing counts %s, expected %s" % (closing_counts(folder),
                                                                        facts["counts"]))
                if "pass" not in talvern_phases(output):
                    problems.append("talvern printed no phase times")
            elif who == "limit":
                files = re.search(rb"^files (\d+)", output, re.M)
                if sorted(limit_phases(output)) != sorted(LIMIT_PHASES) or files is None:
                    problems.append("the limit probe printed no phase times")
                elif int(files.group(1)) != facts["files"]:
                    problems.append("the limit probe stat'ed %s files, not %d" % (
                        files.group(1).decode(), facts["files"]))
            else:
                problems += differences(folder, who)
            if problems:
                break
        if setting.today() == day:
            break
    return runs, problems


def measure(case, n, binary, programs, work, runs, setting):
    folder, facts = prepare(work, case, n)
    note("running %s %d, TZ=%s, %s ..." % (case, n, setting.zone, cpus_text(setting.cpus_name)))
    # The checks must see this run's outputs, never a stale one's.
    shutil.rmtree(os.path.join(folder, LEAST_FOLDER), ignore_errors=True)
    os.mkdir(os.path.join(folder, LEAST_FOLDER))
    for name in [OUTPUT, SUMMARY]:
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    commands_by_who, problems = warm_up(case, folder, facts, binary, programs, setting)
    samples = {who: [] for who in commands_by_who}
    if not problems:
        for _ in range(runs):
            for who, command in commands_by_who.items():
                status, output, *figures = run(command, folder, programs, setting,
                                               PHASE_TIMES if who == "talvern" else None)
                if status != 0:
                    problems.append("%s exited with %d" % (who, status))
                if who == "limit":
                    # The floor is the sum of the phases, each timed alone.
                    phases = limit_phases(output)
                    figures = [sum(phases.values())] + figures[1:]
                else:
                    phases = talvern_phases(output) if who == "talvern" else {}
                samples[who].append(figures + [phases])
    return facts, samples, problems


# ------------------------------------------------------------------ the table

def median(samples, index):
    return statistics.median(sample[index] for sample in samples)


def ratio(samples, others):
    """The median of the round-by-round ratios of two commands' wall times,
    as they ran in turn."""
    return statistics.median(a[0] / b[0] for a, b in zip(samples, others) if b[0] > 0)


def phase_medians(samples):
    """Each phase's median seconds over the runs, in the order printed."""
    names = []
    for sample in samples:
        names += [name for name in sample[3] if name not in names]
    return [(name, statistics.median(sample[3].get(name, 0.0) for sample in samples))
            for name in names]


def load():
    return "load average %.2f, %.2f, %.2f" % os.getloadavg()


def report(results, sizes, runs, settings):
    head = ("%-7s %9s %-13s %4s %4s %9s %9s %6s %9s %6s %7s %7s %8s %8s %8s %8s %8s %8s %8s" % (
        "case", "N", "zone", "CPUs", "thr.", "talvern s", "1 thr. s", "ratio", "same th. s",
        "ratio", "limit s", "/ limit", "tal. CPU", "1 th. CPU", "same CPU", "tal. MiB",
        "lst. MiB", "tal. B/N", "lst. B/N"))
    print()
    print("Medians of %d runs each, in turn, after one warm-up; output to a pipe." % runs)
    print(head)
    print("-" * len(head))
    peaks = {}
    walls = {}
    phase_lines = []
    for case in CASES:
        for setting in settings[case]:
            previous = None
            for n in sizes:
                key = (case, n, setting.zone, setting.cpus_name)
                if key not in results:
                    continue
                facts, samples = results[key]
                t, l = samples["talvern"], samples["least work"]
                wall = (median(t, 0), median(l, 0))
                same = samples.get("same threads")
                walls[key] = wall + (median(same, 0) if same else None,)
                peak = (median(t, 2), median(l, 2))  # KiB
                peaks[key] = peak
                growth = ["-", "-"]
                if previous is not None:
                    before_n, before_peak = previous
                    for side in range(2):
                        growth[side] = "%d" % round((peak[side] - before_peak[side]) * 1024 /
                                                    (n - before_n))
                previous = (n, peak)
                if same is None:
                    same_columns = "%9s %6s" % ("-", "-")
                    same_cpu = "%8s" % "-"
                else:
                    same_columns = "%9.3f %5.2fx" % (walls[key][2], ratio(t, same))
                    same_cpu = "%8.3f" % median(same, 1)
                floor = samples["limit"]
                print("%-7s %9s %-13s %4d %4s %9.3f %9.3f %5.2fx %s %7.3f %6.2fx %8.3f %8.3f %s "
                      "%8.1f %8.1f %8s %8s" % (
                          case, "{:,}".format(n), setting.zone, len(setting.cpus),
                          setting.threads if case == "full" else "-", wall[0], wall[1],
                          ratio(t, l), same_columns, median(floor, 0), ratio(t, floor),
                          median(t, 1), median(l, 1), same_cpu, peak[0] / 1024, peak[1] / 1024,
                          growth[0], growth[1]))
                label = "%-7s %9s %-13s %-8s" % (case, "{:,}".format(n), setting.zone,
                                              cpus_text(setting.cpus_name))
                phase_lines.append("%s  limit:   %s" % (label, "  ".join(
                    "%s %.3f" % phase for phase in phase_medians(floor))))
                phase_lines.append("%s  talvern: %s" % (" " * len(label), "  ".join(
                    "%s %.3f" % phase for phase in phase_medians(t))))
    print()
    print("s: wall seconds; ratio: talvern's wall time over that of the least work by one")
    print("thread (1 thr.) and with talvern's threads (same th.), the median of the ratios")
    print("round by round; limit: the sum of the limit probe's four phases, each timed")
    print("alone, and / limit talvern's time over it, round by round; thr.: the threads")
    print("talvern lists with; CPU: user + system seconds; MiB: peak resident memory; B/N: growth")
    print("of peak memory per entry from the size above, in bytes. convert: N entries (and")
    print("N/5 continuation lines), no folder searched; full: the same catalog and N files")
    print("in three folders, dated over 1980-2107.")

    lines = []
    for key in sorted(walls):
        case, n, zone, cpus_name = key
        higher = (case, n * 10, zone, cpus_name)
        if higher in walls:
            low, high = walls[key], walls[higher]
            text = "%-7s %s -> %s, %s, %s: 10x the work costs %.1fx the time (1 thr. %.1fx" % (
                case, "{:,}".format(n), "{:,}".format(n * 10), zone, cpus_text(cpus_name),
                high[0] / low[0],
                high[1] / low[1])
            if low[2] is not None and high[2] is not None:
                text += ", same th. %.1fx" % (high[2] / low[2])
            lines.append(text + ")")
    for key in sorted(peaks):
        case, n, zone, cpus_name = key
        conversion = next((peaks[k] for k in peaks if k[0] == "convert" and k[1] == n), None)
        if case == "full" and conversion is not None:
            files = results[key][0]["files"]
            above = [round((peaks[key][side] - conversion[side]) * 1024 / files)
                     for side in range(2)]
            lines.append("full    %s, %s, %s: peak memory above the conversion-only run, %d "
                         "bytes per file on disk (least work %d)" % (
                             "{:,}".format(n), zone, cpus_text(cpus_name), *above))
    if lines:
        print()
        print("\n".join(lines))
    if phase_lines:
        print()
        print("Phase medians in seconds: the limit probe's, each phase alone, and talvern's")
        print("own (TALVERN_PHASE_TIMES), one after the other as the run goes:")
        print("\n".join(phase_lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", help="the talvern binary, best a Release build")
    parser.add_argument("--sizes", default="10000,100000",
                        help="comma-separated entry counts (default 10000,100000)")
    parser.add_argument("--runs", type=int, default=5,
                        help="timed runs of each command per case (default 5)")
    parser.add_argument("--cases", default=",".join(CASES),
                        help="comma-separated cases: convert, full (default both)")
    parser.add_argument("--zones", default="UTC,Europe/Berlin",
                        help="comma-separated time zones of the full case (default "
                             "UTC,Europe/Berlin)")
    parser.add_argument("--cpus", default="all,1",
                        help="comma-separated CPU settings of the full case: all, 1 (default "
                             "both)")
    parser.add_argument("--work", help="folder for generated cases, kept for reuse")
    options = parser.parse_args()

    binary = os.path.abspath(options.binary)
    if not os.access(binary, os.X_OK):
        parser.error("%s is not an executable" % options.binary)
    sizes = sorted({int(size) for size in options.sizes.split(",") if size.strip()})
    cases = [case.strip() for case in options.cases.split(",") if case.strip()]
    zones = [zone.strip() for zone in options.zones.split(",") if zone.strip()]
    cpu_names = [name.strip() for name in options.cpus.split(",") if name.strip()]
    if not sizes or min(sizes) < 1 or options.runs < 1 or not set(cases) <= set(CASES):
        parser.error("sizes and runs must be at least 1, cases convert or full")
    if not zones or not cpu_names or not set(cpu_names) <= {"all", "1"}:
        parser.error("zones must be given, CPU settings all or 1")
    for zone in zones:
        try:
            zoneinfo.ZoneInfo(zone)
        except (zoneinfo.ZoneInfoNotFoundError, ValueError):
            parser.error("no time zone %s" % zone)
    mine = sorted(os.sched_getaffinity(0))
    cpu_sets = {"all": set(mine), "1": {mine[0]}}
    settings = {"convert": [Setting("UTC", "all", cpu_sets["all"])],
                "full": [Setting(zone, name, cpu_sets[name]) for zone in zones
                         for name in cpu_names]}

    work = os.path.abspath(options.work) if options.work else tempfile.mkdtemp(
        prefix="talvern-bench-")
    os.makedirs(work, exist_ok=True)
    failures = []
    results = {}
    print("Before: %s (%d CPUs here)" % (load(), len(mine)))
    try:
        programs = build_least(os.path.join(work, "bin"))
        for n in sizes:
            for case in [c for c in CASES if c in cases]:
                for setting in settings[case]:
                    facts, samples, problems = measure(case, n, binary, programs, work,
                                                       options.runs, setting)
                    failures += ["%s %d, TZ=%s, %s: %s" % (
                        case, n, setting.zone, cpus_text(setting.cpus_name), problem)
                        for problem in problems]
                    if not problems:
                        results[case, n, setting.zone, setting.cpus_name] = (facts, samples)
        report(results, sizes, options.runs, settings)
    finally:
        if not options.work:
            shutil.rmtree(work, ignore_errors=True)
    print()
    print("After: %s" % load())
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
