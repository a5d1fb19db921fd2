#!/usr/bin/env python3
"""Launch-to-first-frame on the real clock: the time from starting the program until it has
handed its first frame to the display, for the start menu and for --hemen (median of runs).
As a player starts it: a shown window and the session recording on, unless --automatic
(KRV_OTO: hidden window, no recording). Each case twice: the first start, with a new
per-user folder, and a later start in the folder that start left.

The moment is the program's own: KRV_BASLANGIC_IZ=1 makes it write each step of its start
with a reading of the monotonic clock this script reads too, the last one "first frame".
No frame capture is taken (writing one costs more than the frame). Under X11 the script
keeps a connection to the display open while it runs, so that a server that resets when
its last client leaves (Xvfb as xvfb-run starts it) does not charge its reset to the next
start: a desktop's server never resets.

  bench/first_frame.py BUILD_DIR [--runs 7] [--renderer software] [--automatic]
                       [--program PATH] [--steps] [--cases menu,hemen] [--compare OTHER_BUILD]

--program starts another program (it must write the same trace, as a bare SDL program
that does no more than open a window and show one frame can, for a floor to compare
with); --steps prints the median time of every step of the start. --compare OTHER_BUILD
starts OTHER_BUILD's program after each of BUILD_DIR's, run for run on the same stand-in
copy, so that a busy machine's changes of pace fall on both alike.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

STEP = "[baslangic] "
LAST_STEP = "first frame"


def hold_display():
    """An open connection to the X display, or None (no X11, no libX11)."""
    if os.environ.get("SDL_VIDEO_DRIVER", "x11") != "x11" or not os.environ.get("DISPLAY"):
        return None
    name = ctypes.util.find_library("X11")
    if not name:
        return None
    xlib = ctypes.CDLL(name)
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = xlib.XOpenDisplay(None)
    return (xlib, display) if display else None


def first_frame(args, switches, user, program):
    """The steps of one start as (name, ms after launch); None when it showed no frame."""
    env = dict(os.environ)
    env.update({"SDL_VIDEO_DRIVER": env.get("SDL_VIDEO_DRIVER", "offscreen"), "SDL_AUDIO_DRIVER": "dummy",
                "KRV_KAYIT_DIZIN": user, "KRV_SANAL_SAAT": "0", "KRV_SURE": "4000", "KRV_BASLANGIC_IZ": "1"})
    env.pop("KRV_KAYIT", None)
    if args.automatic:
        env["KRV_OTO"] = "1"
    else:
        env.pop("KRV_OTO", None)
        env.pop("KRV_OTURUM", None)
    if args.renderer:
        env["KRV_CIZICI"] = args.renderer
    start = time.monotonic()
    proc = subprocess.Popen([program, os.path.join(args.build, "standin", "game")] + switches, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    # A program that never shows a frame must not hold the run up.
    timer = threading.Timer(10, proc.kill)
    timer.start()
    steps, shown = [], False
    for line in proc.stderr:
        if not line.startswith(STEP):
            continue
        reading, _, name = line[len(STEP):].rstrip("\n").partition(" ")
        try:
            steps.append((name, float(reading) - 1000 * start))
        except ValueError:
            continue
        if name == LAST_STEP:
            shown = True
            break
    timer.cancel()
    proc.kill()
    proc.wait()
    proc.stderr.close()
    return steps if shown else None


def program_of(args):
    return args.program or os.path.join(args.build, "korvan")


def report(label, start, runs, show_steps):
    runs = [r for r in runs if r]
    if not runs:
        print(f"{label:11} {start}: no frame within 10 s")
        return
    times = [r[-1][1] for r in runs]
    print(f"{label:11} {start}: first frame after {statistics.median(times):6.1f} ms "
          f"(median of {len(times)}, {min(times):.1f}-{max(times):.1f})")
    if not show_steps:
        return
    names = [name for name, _ in runs[0]]
    for name in names:
        at, took = [], []
        for r in runs:
            index = next((i for i, (n, _) in enumerate(r) if n == name), None)
            if index is None:
                continue
            at.append(r[index][1])
            took.append(r[index][1] - (r[index - 1][1] if index else 0))
        print(f"    {name:22} at {statistics.median(at):6.1f} ms, step {statistics.median(took):5.1f} ms "
              f"({min(took):.1f}-{max(took):.1f})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--renderer", default="")
    ap.add_argument("--automatic", action="store_true")
    ap.add_argument("--program", default="", help="the program to start (default: BUILD_DIR/korvan)")
    ap.add_argument("--steps", action="store_true", help="the median time of every step of the start")
    ap.add_argument("--cases", default="menu,hemen", help="which starts: menu, hemen or both (menu,hemen)")
    ap.add_argument("--compare", default="", help="another build whose program starts after each of this one's")
    args = ap.parse_args()
    programs = [("", program_of(args))]
    if args.compare:
        programs.append((f"[{args.compare}] ", os.path.join(args.compare, "korvan")))
    held = hold_display()
    if os.environ.get("SDL_VIDEO_DRIVER") == "x11" and not held:
        print("(no connection to the display could be held: a resetting server charges its reset to each start)")
    cases = (("menu", "start menu", ["--pencere"]), ("hemen", "--hemen", ["--pencere", "--hemen"]))
    for case, label, switches in cases:
        if case not in args.cases.split(","):
            continue
        first = {name: [] for name, _ in programs}
        later = {name: [] for name, _ in programs}
        for run in range(args.runs):
            # Each first in turn: neither always starts right after the other's exit.
            for name, program in (programs if run % 2 == 0 else programs[::-1]):
                user = tempfile.mkdtemp(prefix="krv_user_")
                first[name].append(first_frame(args, switches, user, program))
                # Each start on its own: the last one's exit is over before the next begins.
                time.sleep(0.2)
                later[name].append(first_frame(args, switches, user, program))
                time.sleep(0.2)
                shutil.rmtree(user, ignore_errors=True)
        for name, _ in programs:
            report(name + label, "first start", first[name], args.steps)
            report(name + label, "later start", later[name], args.steps)
    if held:
        held[0].XCloseDisplay(ctypes.c_void_p(held[1]))


if __name__ == "__main__":
    main()
