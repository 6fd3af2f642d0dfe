#!/usr/bin/env python3
"""Times ostrelin against the sqlite3 shell's CSV exports of the same file.

For every case: a fresh datastore made by kelodb generate in a temporary
folder (fixed seed, 365 days), then one untimed warm-up and several timed runs
of each, alternating, on that one file: ostrelin (one query per profile, or
-a); the ordered peer (the same visits in ostrelin's order, local date text);
the plain dump (select * from visits); and the stand-in's read alone (the rows
and columns the stand-in reads, counted by the shell), which tells the
program's own share apart. Prints medians of wall time, CPU time and peak
resident memory, the ratios, the cost per visit and the report's size.

The cases: 10^4, 10^5, 10^6 and 10^7 visits over 5 profiles of this machine,
one query per profile; 10^7 over 5 again under a 1 GiB address-space limit
(prlimit --as); 10^6 over 5 and over 200 users with -a; 10^6 over 200
profiles, one query each; an empty datastore with 1,000 profiles; with
--scale, 10^5, 10^6 and 10^7 over 50 users with -a and 10^7 over 50 profiles
one query each; with --huge, 10^8 visits over 500 profiles, one query each,
against the plain dump alone (about 45 GB on the disk of the temporary
folder: the datastore, the report and the dump's output). Profiles beyond this machine's are a generated user database
seen only in a private mount namespace (root, unshare); a case that cannot
have one is skipped, saying why. Last, the targets with what was measured.
"""

import argparse
import array
import json
import os
import pwd
import shutil
import statistics
import subprocess
import sys
import sqlite3
import tempfile
import time

SEED = "42"
DAYS = 365
PROFILES = 1000
SCALE_VISITS = 10000000
SCALE_USERS = 50
LARGE_VISITS = 10000000
ADDRESS_LIMIT = 1 << 30
HUGE_VISITS = 100000000
HUGE_PROFILES = 500
PLAIN_SQL = "select * from visits"


def measure(command, env=None, stdout=subprocess.DEVNULL, may_fail=False):
    """Wall seconds, peak resident bytes, CPU seconds (user and system) and
    system seconds of one child process; None for a failure that `may_fail`."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        if may_fail:
            return None
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode, stderr))
    return wall, usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime, usage.ru_stime


def peer_sql(days):
    """The same visits as ostrelin exports: user, local date text, URL, action,
    category numbers, users in SID order and each user's visits oldest first."""
    return (
        "SELECT u.sid, strftime('%%m/%%d/%%Y %%H:%%M:%%S', v.time_ms / 1000.0, 'unixepoch', "
        "'localtime'), v.url, CASE v.allowed WHEN 1 THEN 'ALLOWED' ELSE 'DENIED' END, "
        "v.categories FROM visits v JOIN users u ON u.id = v.user_id "
        "WHERE v.time_ms >= %s ORDER BY u.sid, v.time_ms, v.seq;" % window_start_sql(days))


def window_start_sql(days):
    return ("(CAST(strftime('%%s', 'now', 'start of day', '-%d days') AS INTEGER) * 1000)"
            % days)


def read_sql(datastore, days):
    """What the stand-in reads for each user of the file: its visits in the
    window, oldest first, the columns it copies; the shell only counts them."""
    with sqlite3.connect("file:%s?mode=ro" % datastore, uri=True) as database:
        ids = [row[0] for row in database.execute("SELECT id FROM users ORDER BY sid")]
    return "".join(
        "SELECT count(seq), sum(time_ms), sum(allowed), sum(length(CAST(url AS BLOB))), "
        "sum(length(categories)) FROM (SELECT seq, time_ms, allowed, url, categories "
        "FROM visits WHERE user_id = %d AND time_ms >= %s ORDER BY time_ms, seq);"
        % (user, window_start_sql(days)) for user in ids)


def report_rows(path):
    """Rows of a UTF-16LE report, its header not counted. Read in pieces: a
    child's peak resident memory as wait4 gives it starts from this process's
    own (fork and exec keep the high-water mark), so this process stays small."""
    lines = 0
    with open(path, "rb") as report:
        while True:
            piece = report.read(1 << 20)  # even: whole UTF-16 units
            if not piece:
                return lines - 1
            lines += array.array("H", piece).count(0x000A)


def medians(samples):
    """Median wall time, peak memory, CPU time and system time."""
    return tuple(statistics.median(sample[i] for sample in samples) for i in range(4))


PEERS = ("ordered", "plain", "read")


def make_datastore(args, size, users, work):
    """The datastore of `size` visits over `users`, made by kelodb generate;
    the one made last is kept for a case on the same visits."""
    key = (size, users)
    datastore = os.path.join(work, "visits.db")
    if getattr(args, "made", None) != key:
        if os.path.exists(datastore):
            os.remove(datastore)
        subprocess.run([args.kelodb, "generate", "--db", datastore, "--visits", str(size),
                        "--users", users, "--days", str(DAYS), "--seed", SEED], check=True,
                       stdout=subprocess.DEVNULL)
        args.made = key
    return datastore


def bench_size(args, size, users, env, work, all_users=False, address_limit=None,
               peers=PEERS):
    """One case: ostrelin and each of `peers`, alternating, on one datastore.
    Under `address_limit` (bytes of address space, prlimit --as) a failed
    export is a result, not an error."""
    datastore = make_datastore(args, size, users, work)
    run_env = dict(env, KELO_DATASTORE=datastore)
    report = os.path.join(work, "report.csv")
    outputs = {peer: os.path.join(work, peer + ".csv") for peer in peers}
    commands = {
        "ordered": [args.sqlite3, "-readonly", "-csv", datastore, peer_sql(DAYS)],
        "plain": [args.sqlite3, "-readonly", "-csv", datastore, PLAIN_SQL],
        "read": [args.sqlite3, "-readonly", "-csv", datastore, read_sql(datastore, DAYS)],
    }
    export = [args.ostrelin] + (["-a"] if all_users else []) + ["-o:" + report]
    if address_limit is not None:
        export = [args.prlimit, "--as=%d" % address_limit] + export
    ours = []
    theirs = {peer: [] for peer in peers}
    failed = False
    for run in range(args.runs + 1):
        # Untimed, as the peers' outputs are truncated before each of their
        # runs: a report is never written beside the last one, so the disk
        # needs room for one (about 27 GB with --huge), not two.
        if os.path.exists(report):
            os.remove(report)
        sample = measure(export, env=run_env, may_fail=address_limit is not None)
        failed = failed or sample is None
        peer_samples = {}
        for peer in peers:
            with open(outputs[peer], "wb") as sink:
                peer_samples[peer] = measure(commands[peer], env=env, stdout=sink)
        if run > 0 and sample is not None:  # the first run only warms the file cache
            ours.append(sample)
            for peer in peers:
                theirs[peer].append(peer_samples[peer])
        if failed:
            break
    result = {"size": size, "users": len(users.split(",")), "all": all_users,
              "limit": address_limit, "failed": failed}
    if failed:
        for path in [report] + list(outputs.values()):
            if os.path.exists(path):
                os.remove(path)
        return result
    rows = report_rows(report)
    counted = {}
    for peer in ("ordered", "plain"):
        if peer in peers:
            with open(outputs[peer], "rb") as peer_file:
                counted[peer] = sum(1 for _ in peer_file)
    if "read" in peers:
        with open(outputs["read"]) as read_file:
            counted["read"] = sum(int(line.split(",")[0]) for line in read_file)
    if rows != size or any(count != size for count in counted.values()):
        sys.exit("size %d: ostrelin wrote %d rows, the peers %s" % (size, rows, counted))
    result.update({"report": os.path.getsize(report),
                   "plain_bytes": os.path.getsize(outputs["plain"])})
    result["wall"], result["rss"], result["cpu"], result["sys"] = medians(ours)
    for peer in PEERS:
        if peer in peers:
            (result[peer + "_wall"], result[peer + "_rss"], result[peer + "_cpu"],
             result[peer + "_sys"]) = medians(theirs[peer])
        else:
            for figure in ("wall", "rss", "cpu", "sys"):
                result[peer + "_" + figure] = float("nan")
    for path in [report] + list(outputs.values()):
        os.remove(path)
    return result


def in_namespace(args, env, extra):
    """Runs this script again in a private mount namespace (unshare, so root)
    with `extra` arguments; returns its last output line, or None and why."""
    if shutil.which("unshare") is None:
        return None, "no unshare"
    command = [shutil.which("unshare"), "--mount", "--propagation", "private",
               sys.executable, os.path.abspath(__file__), "--in-namespace", "--bin", args.bin,
               "--runs", str(args.runs), "--scale-visits", str(args.scale_visits)] + (
                   ["--tz", args.tz] if args.tz is not None else []) + extra
    child = subprocess.run(command, env=env, capture_output=True, text=True)
    if child.returncode != 0:
        reason = child.stderr.strip().splitlines()
        return None, reason[-1] if reason else "unshare failed"
    return child.stdout.strip().splitlines()[-1], None


def mount_profiles(work, count):
    """A user database of `count` generated profiles bind-mounted over
    /etc/passwd, seen only inside this namespace; their SIDs."""
    passwd = os.path.join(work, "passwd")
    with open(passwd, "w") as entries:
        for i in range(count):
            entries.write("bench%04d:x:%d:%d::/nonexistent:/usr/sbin/nologin\n" % (
                i, 200000 + i, 200000 + i))
    subprocess.run(["mount", "--bind", passwd, "/etc/passwd"], check=True)
    seen = len(pwd.getpwall())
    if seen != count:
        sys.exit("the namespace shows %d profiles, not %d" % (seen, count))
    return ["S-1-22-1-%d" % (200000 + i) for i in range(count)]


def bench_profiles(args, env, work):
    """An empty datastore and a user database of 1,000 profiles. The profiles
    are a generated passwd file bind-mounted over /etc/passwd in a private
    mount namespace of this process alone (unshare), so ostrelin reads them
    through getpwent as it reads the real ones; the machine's own list is not
    touched. Returns None, and why, where that cannot be done."""
    if not args.in_namespace:
        line, why = in_namespace(args, env, ["--profiles-only"])
        if line is None:
            return None, why
        wall, rss, cpu, system = line.split()
        return (float(wall), float(rss), float(cpu), float(system)), None

    mount_profiles(work, PROFILES)
    datastore = os.path.join(work, "empty.db")
    subprocess.run([args.kelodb, "init", "--db", datastore], check=True,
                   stdout=subprocess.DEVNULL)
    run_env = dict(env, KELO_DATASTORE=datastore)
    report = os.path.join(work, "empty.csv")
    samples = [measure([args.ostrelin, "-o:" + report], env=run_env)
               for _ in range(args.runs + 1)][1:]
    if os.path.getsize(report) != 180:
        sys.exit("the empty datastore gave a report of %d bytes" % os.path.getsize(report))
    return medians(samples), None


def bench_profiles_case(args, env, work, visits, count, peers=PEERS):
    """`visits` over `count` profiles, one query each, the profiles made as
    for the 1,000 empty ones (a private mount namespace)."""
    if not args.in_namespace:
        line, why = in_namespace(args, env, ["--case", "%d,%d,%s" % (visits, count,
                                                                     "+".join(peers))])
        return (None, why) if line is None else (json.loads(line), None)
    users = ",".join(mount_profiles(work, count))
    return bench_size(args, visits, users, env, work, peers=peers), None


def made_up_users(count):
    """SIDs of users of no profile: -a asks for every user of the file."""
    return ",".join("S-1-5-21-7-7-7-%d" % (1000 + i) for i in range(count))


def machine():
    """nproc, the CPU model, RAM and the load when the run began."""
    model = "unknown CPU"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        kib = int(info.readline().split()[1])
    return "%d x %s, %.1f GiB RAM, load average %.2f" % (
        os.cpu_count(), model, kib / 2**20, os.getloadavg()[0])


def verdict(ok):
    return "met" if ok else "MISSED"


def print_header():
    print("%-18s %8s %8s %8s %6s %6s %8s %8s %8s %8s %8s %8s %8s %7s %10s" % (
        "visits", "ostr_s", "plain_s", "order_s", "/plain", "/order", "ostr_cpu", "plaincpu",
        "ostr_sys", "plainsys", "read_cpu", "own_ns/v", "ostr_MiB", "RSS/rep", "report_MiB"))


def label_of(r):
    return "%d/%d%s%s" % (r["size"], r["users"], " -a" if r["all"] else "",
                          " AS<1G" if r["limit"] else "")


def print_size(r):
    if r["failed"]:
        print("%-18s failed under the address-space limit" % label_of(r), flush=True)
        return
    own = r["cpu"] - r["read_cpu"]
    print("%-18s %8.3f %8.3f %8.3f %6.2f %6.2f %8.3f %8.3f %8.3f %8.3f %8.3f %8.0f %8.1f %7.2f "
          "%10.1f" % (
              label_of(r), r["wall"], r["plain_wall"], r["ordered_wall"],
              r["wall"] / r["plain_wall"], r["wall"] / r["ordered_wall"], r["cpu"],
              r["plain_cpu"], r["sys"], r["plain_sys"], r["read_cpu"], own * 1e9 / r["size"],
              r["rss"] / 2**20, r["rss"] / r["report"], r["report"] / 2**20), flush=True)


def print_targets(results, profiles):
    print("targets (measured here, never asserted by a test):")
    case = {(r["size"], r["users"], r["all"], r["limit"]): r for r in results}

    def ratio_target(key, most, what):
        r = case.get(key)
        if r and not r["failed"]:
            plain = r["wall"] / r["plain_wall"]
            print("  %s <= %.1fx plain dump: %.2fx %s (CPU time %.2fx)" % (
                what, most, plain, verdict(plain <= most), r["cpu"] / r["plain_cpu"]))

    ratio_target((LARGE_VISITS, 5, False, None), 1.3, "10^7/5 one query per profile")
    ratio_target((SCALE_VISITS, SCALE_USERS, True, None), 1.3, "10^7/50 -a")
    ratio_target((1000000, 5, False, None), 1.5, "10^6/5 one query per profile")
    for r in results:
        if not r["failed"] and r["size"] >= 1000000 and r["limit"] is None:
            if r["sys"] > 2 * r["plain_sys"]:
                print("  system time <= 2x the dump's: %.2f s against %.2f s (%s) MISSED" % (
                    r["sys"], r["plain_sys"], label_of(r)))
    worst_sys = max((r["sys"] / r["plain_sys"] for r in results
                     if not r["failed"] and r["size"] >= 1000000 and r["limit"] is None),
                    default=None)
    if worst_sys is not None:
        print("  system time <= 2x the dump's, 10^6 and up: worst %.2fx %s" % (
            worst_sys, verdict(worst_sys <= 2)))
    for key, most in (((LARGE_VISITS, 5, False, None), 512 * 2**20),
                      ((HUGE_VISITS, HUGE_PROFILES, False, None), 2**30)):
        r = case.get(key)
        if r and not r["failed"]:
            print("  peak RSS %s <= %d MiB: %.0f MiB %s" % (
                label_of(r), most // 2**20, r["rss"] / 2**20, verdict(r["rss"] <= most)))
    limited = case.get((LARGE_VISITS, 5, False, ADDRESS_LIMIT))
    if limited:
        print("  10^7/5 finishes under prlimit --as=%d: %s" % (
            ADDRESS_LIMIT, verdict(not limited["failed"])))
    worst = max((r for r in results if r["all"] and r["size"] >= 1000000 and not r["failed"]),
                key=lambda r: r["rss"] / r["report"], default=None)
    if worst:
        share = worst["rss"] / worst["report"]
        print("  -a peak RSS <= 0.6x report, 10^6 and up: worst %.2fx (%s) %s" % (
            share, label_of(worst), verdict(share <= 0.6)))
    for users, all_users in ((5, False), (SCALE_USERS, True)):
        for low, high in ((100000, 1000000), (1000000, 10000000)):
            small = case.get((low, users, all_users, None))
            big = case.get((high, users, all_users, None))
            if small and big:
                growth_t = big["wall"] / small["wall"]
                growth_c = big["cpu"] / small["cpu"]
                print("  %d -> %d over %d%s <= 10.5x: time %.1fx %s (CPU %.1fx)" % (
                    low, high, users, " -a" if all_users else "", growth_t,
                    verdict(growth_t <= 10.5), growth_c))
    if profiles is not None:
        per = profiles[0] * 1e3 / PROFILES
        print("  1,000 empty profiles < 0.2 ms each: %.3f ms %s" % (per, verdict(per < 0.2)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder with ostrelin and kelodb")
    parser.add_argument("--sizes", default="10000,100000,1000000,10000000",
                        help="the series over 5 profiles of this machine (10^7 is also run "
                             "under a 1 GiB address-space limit)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each program")
    parser.add_argument("--tz", help="TZ for both programs (default: as inherited)")
    parser.add_argument("--no-spread", action="store_true",
                        help="skip the 10^6 cases over 5 and 200 users and profiles")
    parser.add_argument("--scale", action="store_true",
                        help="also the 10^5, 10^6, 10^7 series over 50 users (-a) and 10^7 over "
                             "50 profiles (root, unshare; long)")
    parser.add_argument("--huge", action="store_true",
                        help="also 10^8 visits over 500 profiles, against the plain dump alone "
                             "(root, unshare; about 15 minutes, and 45 GB in the temporary folder)")
    parser.add_argument("--scale-visits", type=int, default=SCALE_VISITS, help=argparse.SUPPRESS)
    parser.add_argument("--profiles-only", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--case", help=argparse.SUPPRESS)
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    args.ostrelin = os.path.join(args.bin, "ostrelin")
    args.kelodb = os.path.join(args.bin, "kelodb")
    args.sqlite3 = shutil.which("sqlite3")
    if args.sqlite3 is None:
        sys.exit("sqlite3 shell not found (scripts/install-deps bench)")
    args.prlimit = shutil.which("prlimit")
    env = dict(os.environ)
    if args.tz is not None:
        env["TZ"] = args.tz

    with tempfile.TemporaryDirectory(prefix="ostrelin-bench-") as work:
        if args.profiles_only:
            (wall, rss, cpu, system), _ = bench_profiles(args, env, work)
            print(wall, rss, cpu, system)
            return
        if args.case:
            visits, count, peers = args.case.split(",")
            result, _ = bench_profiles_case(args, env, work, int(visits), int(count),
                                            tuple(peers.split("+")))
            print(json.dumps(result))
            return

        local = ",".join("S-1-22-1-%d" % entry.pw_uid for entry in pwd.getpwall()[:5])
        print(machine())
        print("median of %d runs each; TZ=%s; seed %s, %d days" % (
            args.runs, env.get("TZ", "(unset)"), SEED, DAYS))
        print_header()
        results = []

        def add(result):
            results.append(result)
            print_size(result)

        def add_profiles(visits, count, peers=PEERS):
            result, why = bench_profiles_case(args, env, work, visits, count, peers)
            if result is None:
                print("%d visits over %d profiles: skipped (%s)" % (visits, count, why))
            else:
                add(result)

        for size in [int(s) for s in args.sizes.split(",")] if args.sizes else []:
            add(bench_size(args, size, local, env, work))
            if size == LARGE_VISITS and args.prlimit is not None:
                add(bench_size(args, size, local, env, work, address_limit=ADDRESS_LIMIT))
        if not args.no_spread:
            add(bench_size(args, 1000000, made_up_users(5), env, work, all_users=True))
            add(bench_size(args, 1000000, made_up_users(200), env, work, all_users=True))
            add_profiles(1000000, 200)
        if args.scale:
            for size in (100000, 1000000, args.scale_visits):
                add(bench_size(args, size, made_up_users(SCALE_USERS), env, work,
                               all_users=True))
            add_profiles(args.scale_visits, SCALE_USERS)
        if args.huge:
            # The peers' outputs would fill the disk: the plain dump alone.
            add_profiles(HUGE_VISITS, HUGE_PROFILES, peers=("plain",))

        profiles, why = bench_profiles(args, env, work)
        if profiles is None:
            print("empty datastore, %d profiles: skipped (%s)" % (PROFILES, why))
        else:
            print("empty datastore, %d profiles: %.1f ms, %.3f ms per profile, %.1f MiB" % (
                PROFILES, profiles[0] * 1e3, profiles[0] * 1e3 / PROFILES, profiles[1] / 2**20))

    print("(wall s and MiB peak resident memory are medians; cpu: user + system seconds;")
    print(" read: the stand-in's read of the rows alone, by the sqlite3 shell; own: ostrelin's")
    print(" CPU time less that read; load average now %.2f)" % os.getloadavg()[0])
    print_targets(results, profiles)


if __name__ == "__main__":
    main()
