#!/usr/bin/env python3
"""Launch-to-first-frame on the real clock: the time from starting the program until its
first presented frame is captured, for the start menu and for --hemen (median of runs).
As a player starts it: a shown window and the session recording on, unless --automatic
(KRV_OTO: hidden window, no recording). Each case twice: the first start, with a new
per-user folder, and a later start in the folder that start left.

  bench/first_frame.py BUILD_DIR [--runs 7] [--renderer software] [--automatic] [--program PATH]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def first_frame(args, switches, user):
    folder = tempfile.mkdtemp(prefix="krv_first_")
    shots = os.path.join(folder, "shots")
    os.makedirs(shots)
    env = dict(os.environ)
    env.update({"SDL_VIDEO_DRIVER": env.get("SDL_VIDEO_DRIVER", "offscreen"), "SDL_AUDIO_DRIVER": "dummy",
                "KRV_KAYIT_DIZIN": user, "KRV_KAYIT": shots, "KRV_KAYIT_ARALIK": "100000",
                "KRV_SANAL_SAAT": "0", "KRV_SURE": "4000"})
    if args.automatic:
        env["KRV_OTO"] = "1"
    else:
        env.pop("KRV_OTO", None)
        env.pop("KRV_OTURUM", None)
    if args.renderer:
        env["KRV_CIZICI"] = args.renderer
    program = args.program or os.path.join(args.build, "korvan")
    start = time.monotonic()
    proc = subprocess.Popen([program, os.path.join(args.build, "standin", "game")] + switches,
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = None
    while seen is None and time.monotonic() - start < 10:
        if glob.glob(os.path.join(shots, "kare_*.bmp")):
            seen = time.monotonic() - start
        else:
            time.sleep(0.001)
    proc.kill()
    proc.wait()
    shutil.rmtree(folder, ignore_errors=True)
    return seen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--renderer", default="")
    ap.add_argument("--automatic", action="store_true")
    ap.add_argument("--program", default="", help="the program to start (default: BUILD_DIR/korvan)")
    args = ap.parse_args()
    for label, switches in (("start menu", ["--pencere"]), ("--hemen", ["--pencere", "--hemen"])):
        first, later = [], []
        for _ in range(args.runs):
            user = tempfile.mkdtemp(prefix="krv_user_")
            first.append(first_frame(args, switches, user))
            later.append(first_frame(args, switches, user))
            shutil.rmtree(user, ignore_errors=True)
        for start, times in (("first start", first), ("later start", later)):
            times = [t for t in times if t is not None]
            if not times:
                print(f"{label:11} {start}: no frame within 10 s")
                continue
            print(f"{label:11} {start}: first frame after {1000 * statistics.median(times):6.0f} ms "
                  f"(median of {len(times)}, {1000 * min(times):.0f}-{1000 * max(times):.0f})")


if __name__ == "__main__":
    main()
