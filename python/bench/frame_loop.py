"""The package's frame loop per frame against the C loop (frame_loop.c) on
the same file: parse, take every frame, read one byte of each payload. A row
counts only when its loop gave the C loop's frames and payload bytes.

Usage: python frame_loop.py FILE C_LOOP_PROGRAM [ROUNDS]
"""

import subprocess
import sys
import time

import framesift
from framesift.scan import scan_file

# Targets (microseconds a frame) of the rows that have one.
TARGETS = {"frames(view=True)": 1.5, "frames(), payload bytes": 2.0}


def best(rounds, loop):
    """(seconds of the best round, what the loop answered)."""
    times, answer = [], None
    for _ in range(rounds):
        start = time.perf_counter()
        answer = loop()
        times.append(time.perf_counter() - start)
    return min(times), answer


def frames_loop(path, **options):
    def loop():
        n = total = 0
        with framesift.open(path) as rec:
            for f in rec.frames(**options):
                n += 1
                if f.payload:
                    total += f.payload[0]
        return n, total
    return loop


def fields_loop(path):
    """A loop that reads fields as users do: kind, width, time and length
    (a field is decoded from the record when it is read)."""
    def loop():
        n = total = 0
        with framesift.open(path) as rec:
            for f in rec.frames():
                if f.kind == "key" and f.width and f.time:
                    n += 1
                total += f.frame_length
        return n, total
    return loop


def main():
    path, program = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    c_ns, *counts = subprocess.run([program, path, str(rounds)], capture_output=True, text=True,
                                   check=True).stdout.split()
    c_ns, (frames, c_sum, c_lengths, c_keys, c_sized) = float(c_ns), map(int, counts)
    rows = [("C loop (FSX_GetMediaFrame)", c_ns, "yes")]
    for name, loop in [("frames(), payload bytes", frames_loop(path)),
                       ("frames(view=True)", frames_loop(path, view=True))]:
        seconds, (n, total) = best(rounds, loop)
        assert (n, total) == (frames, c_sum), f"{name}: {n} frames, sum {total}; C: {frames}, {c_sum}"
        rows.append((name, seconds * 1e9 / n, "yes"))
    seconds, (keys, _) = best(rounds, frames_loop(path, kind="key"))
    assert keys == c_keys, f"kind='key': {keys} frames, C: {c_keys}"
    rows.append(("frames(kind='key')", seconds * 1e9 / frames, "yes"))
    seconds, (sized, lengths) = best(rounds, fields_loop(path))
    assert (sized, lengths) == (c_sized, c_lengths), f"fields: {sized}, {lengths}; C: {c_sized}, {c_lengths}"
    rows.append(("frames(), four fields read", seconds * 1e9 / frames, "yes"))
    seconds, result = best(rounds, lambda: scan_file(path))
    assert result.frames == frames, f"scan_file: {result.frames} frames, C: {frames}"
    rows.append(("scan_file() summary", seconds * 1e9 / frames, "yes"))
    print(f"{path}: {frames} frames, best of {rounds} rounds (the parse included)")
    print(f"{'loop':<30} {'ns/frame':>10} {'over C':>10} {'frames/s':>12} {'target':>8} {'met':>4} {'checked':>8}")
    for name, ns, checked in rows:
        target = TARGETS.get(name)
        met = "-" if target is None else ("yes" if ns <= target * 1000 else "no")
        shown = f"{target:.1f} us" if target else "-"
        print(f"{name:<30} {ns:>10.0f} {ns - c_ns:>10.0f} {1e9 / ns:>12,.0f} {shown:>8} {met:>4} {checked:>8}")


if __name__ == "__main__":
    main()
