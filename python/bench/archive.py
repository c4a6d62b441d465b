"""framesift.scan over an archive folder against the tool's check -j 1 of the
same folder, and its scaling with workers against workers=1 and against N
separate processes each scanning a share of the files. A row counts only
when its results equal the tool's check of every file.

Usage: python archive.py FOLDER FRAMESIFT_TOOL [ROUNDS]
"""

import json
import os
import subprocess
import sys
import time

import framesift


def timed(rounds, work):
    best, answer = None, None
    for _ in range(rounds):
        start = time.perf_counter()
        answer = work()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best, answer


def tool_view(folder, tool):
    lines = subprocess.run([tool, "check", "--json", "-j", "4", folder], capture_output=True, text=True).stdout
    return [(j["file"], j["status"], j.get("damaged_bytes")) for j in map(json.loads, lines.splitlines())]


def ours(results):
    return [(r.path, r.status, None if r.status == 3 else r.damaged_bytes) for r in results]


SHARE = ("import pickle, sys, framesift\n"
         "files = sys.argv[2::int(sys.argv[1])]\n"
         "sys.stdout.buffer.write(pickle.dumps(framesift.scan(files, workers=1)))\n")


def separate(files, n):
    """N processes, each scanning every N-th file: the machine's ceiling."""
    import pickle

    procs = [subprocess.Popen([sys.executable, "-c", SHARE, str(n), *files[i:]], stdout=subprocess.PIPE)
             for i in range(n)]
    results = []
    for p in procs:
        out, _ = p.communicate()
        results += pickle.loads(out)
    return sorted(results, key=lambda r: r.path)


def main():
    folder, tool = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    want = tool_view(folder, tool)
    files = [path for path, _ in framesift.list_files([folder])]
    size = sum(os.path.getsize(p) for p in files)
    check, status = timed(rounds, lambda: subprocess.run([tool, "check", "-q", "-j", "1", folder]).returncode)
    one, results = timed(rounds, lambda: framesift.scan([folder], workers=1))
    assert ours(results) == want, "scan(workers=1) differs from the tool's check"
    print(f"{folder}: {len(files)} files, {size / 1e6:.0f} MB, best of {rounds} rounds; load {os.getloadavg()[0]:.1f} "
          f"on {os.cpu_count()} cores")
    print(f"{'run':<34} {'seconds':>8} {'MB/s':>8} {'ratio':>7} {'target':>8} {'met':>4}")
    print(f"{'framesift check -q -j 1':<34} {check:>8.3f} {size / 1e6 / check:>8.0f} {'':>7} {'':>8} {'':>4}")
    ratio = check / one
    print(f"{'scan(workers=1) / check -j 1':<34} {one:>8.3f} {size / 1e6 / one:>8.0f} {ratio:>7.2f} {'>= 0.50':>8} "
          f"{'yes' if ratio >= 0.5 else 'no':>4}")
    for n in (2, 4):
        t, results = timed(rounds, lambda: framesift.scan([folder], workers=n))
        assert ours(results) == want, f"scan(workers={n}) differs from the tool's check"
        ceiling, shared = timed(rounds, lambda: separate(files, n))
        assert ours(shared) == want, f"{n} separate processes differ from the tool's check"
        speed, reach = one / t, one / ceiling
        met = speed >= 0.8 * n or speed >= 0.9 * reach
        print(f"{f'scan(workers={n}) over workers=1':<34} {t:>8.3f} {size / 1e6 / t:>8.0f} {speed:>7.2f} "
              f"{f'>= {0.8 * n:.1f}':>8} {'yes' if met else 'no':>4}")
        print(f"{f'{n} separate processes':<34} {ceiling:>8.3f} {size / 1e6 / ceiling:>8.0f} {reach:>7.2f} "
              f"{f'0.9x {0.9 * reach:.2f}':>8} {'':>4}")


if __name__ == "__main__":
    main()
