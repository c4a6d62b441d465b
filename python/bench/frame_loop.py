"""The package's frame loop per frame against the C loop (frame_loop.c) on
the same file: parse, take every frame, read one byte of each payload.

Usage: python frame_loop.py FILE C_LOOP_PROGRAM [ROUNDS]
"""

import subprocess
import sys
import time

import framesift
from framesift.scan import scan_file


def best(rounds, loop, per=None):
    """Nanoseconds per frame of the file (per: the file's frame count)."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        n = loop()
        times.append(time.perf_counter() - start)
    return min(times) * 1e9 / (per or n), per or n


def frames_loop(path, **options):
    def loop():
        n = 0
        with framesift.open(path) as rec:
            for f in rec.frames(**options):
                n += 1
                if f.payload:
                    f.payload[0]
        return n
    return loop


def main():
    path, program = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    c_ns, c_frames, _ = subprocess.run([program, path, str(rounds)], capture_output=True, text=True,
                                       check=True).stdout.split()
    c_ns = float(c_ns)
    rows = [("C loop (FSX_GetMediaFrame)", c_ns, int(c_frames))]
    rows.append(("frames(), payload bytes", *best(rounds, frames_loop(path))))
    frames = rows[1][2]
    rows.append(("frames(view=True)", *best(rounds, frames_loop(path, view=True))))
    rows.append(("frames(kind='key')", *best(rounds, frames_loop(path, kind="key"), frames)))
    rows.append(("scan_file() summary", *best(rounds, lambda: scan_file(path).frames, frames)))
    print(f"{path}: {frames} frames, best of {rounds} rounds")
    print(f"{'loop':<30} {'ns/frame':>10} {'over C':>10} {'frames/s':>12}")
    for name, ns, n in rows:
        print(f"{name:<30} {ns:>10.0f} {ns - c_ns:>10.0f} {1e9 / ns:>12,.0f}")


if __name__ == "__main__":
    main()
