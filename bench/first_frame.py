#!/usr/bin/env python3
"""Launch-to-first-frame on the real clock: the time from starting the program until its
first presented frame is captured, for the start menu and for --hemen (median of runs).

  bench/first_frame.py BUILD_DIR [--runs 7] [--renderer software]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def first_frame(build, switches, renderer):
    folder = tempfile.mkdtemp(prefix="krv_first_")
    user = os.path.join(folder, "user")
    shots = os.path.join(folder, "shots")
    os.makedirs(user)
    os.makedirs(shots)
    env = dict(os.environ)
    env.update({"SDL_VIDEO_DRIVER": env.get("SDL_VIDEO_DRIVER", "offscreen"), "SDL_AUDIO_DRIVER": "dummy",
                "KRV_OTO": "1", "KRV_KAYIT_DIZIN": user, "KRV_KAYIT": shots, "KRV_KAYIT_ARALIK": "100000",
                "KRV_SANAL_SAAT": "0", "KRV_SURE": "4000"})
    if renderer:
        env["KRV_CIZICI"] = renderer
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(build, "korvan"), os.path.join(build, "standin", "game")] + switches,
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
    args = ap.parse_args()
    for label, switches in (("start menu", ["--pencere"]), ("--hemen", ["--pencere", "--hemen"])):
        times = [first_frame(args.build, switches, args.renderer) for _ in range(args.runs)]
        times = [t for t in times if t is not None]
        print(f"{label:11} first frame after {1000 * statistics.median(times):6.0f} ms (median of {len(times)})")


if __name__ == "__main__":
    main()
