#!/usr/bin/python3
"""The media service's cost while music plays: the real island beside mpv (its MPRIS plugin, on
the session bus of scripts/test-env.sh) playing a track, and mpv's own cost over the same time:
CPU of one core and wake-ups (context switches, all threads). Run inside scripts/test-env.sh.
    media_cpu_bench.py VORLIN_EXECUTABLE [SECONDS]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from proc_cost import cost, descendants, tree_cost, tree_delta

exe = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0


def main():
    work = tempfile.mkdtemp()
    track = os.path.join(work, "tone.ogg")
    subprocess.run(
        ["sox", "-n", "-r", "44100", "-c", "2", "--comment", "TITLE=Bench Tone", "--add-comment",
         "ARTIST=Bench", track, "synth", str(seconds + 30), "sine", "440", "vol", "0.1"],
        check=True,
    )
    island = mpv = None
    try:
        island = subprocess.Popen(
            [exe, "--no-tray"], env={**os.environ, "XDG_DATA_HOME": work}, stderr=subprocess.DEVNULL
        )
        mpv = subprocess.Popen(
            ["/usr/bin/mpv", "--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video",
             "--ao=null", "--no-terminal", track],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        time.sleep(8)  # both started; the island has read the track and its first state
        web = descendants(island.pid)  # the web view's processes draw what the window shows
        i0, w0, m0, t0 = cost(island.pid), cost(island.pid, "vorlin-media"), cost(mpv.pid), time.monotonic()
        web0 = tree_cost(web)
        time.sleep(seconds)
        i1, w1, m1 = cost(island.pid), cost(island.pid, "vorlin-media"), cost(mpv.pid)
        web1 = tree_cost(web)
        took = time.monotonic() - t0
        wd = tree_delta(web0, web1)
        both = ((i1[0] - i0[0]) + wd[0], (i1[1] - i0[1]) + wd[1])
        print(f"media: {seconds:.0f} s of mpv playing a track              CPU of one core   wake-ups a minute")
        for label, (cpu, switches) in (
            ("the island and its web processes", both),
            ("  the island (its window shows the playing bars)", (i1[0] - i0[0], i1[1] - i0[1])),
            ("  its web processes (they draw them)", wd),
            ("  of which the island's media worker", (w1[0] - w0[0], w1[1] - w0[1])),
            ("peer: mpv itself (null audio output)", (m1[0] - m0[0], m1[1] - m0[1])),
        ):
            print(f"  {label:<52} {100 * cpu / took:6.2f} % {60 * switches / took:9.0f}")
    finally:
        for p in (mpv, island):
            if p:
                p.terminate()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
