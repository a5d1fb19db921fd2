#!/usr/bin/env python3
"""Whole-process frame rate and processor share, on the real clock under Xvfb.

For every renderer and CRT setting: one run that sits 20 s on the title and one that
plays for 20 s, each after the credits have been skipped. Reports the median of the
program's once-a-second rate lines and the process's CPU time over the measured
stretch as a share of one core.

  bench/frame_rate.py BUILD_DIR [--seconds 20] [--renderers software,opengl] [--size 1280x960]
Run it under xvfb-run -a -s "-screen 0 2560x1600x24" (it starts one itself when DISPLAY is unset).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SETTLE_S = 7.0  # credits skipped at 2.5 s, the title shown, play started at 5.7 s
SCRIPTS = {
    "title": "2500:K20",
    "play": "2500:K20;5600:M320,240;5700:L;5750:l",
}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(build, renderer, crt, phase, seconds, size):
    user = tempfile.mkdtemp(prefix="krv_fps_")
    env = dict(os.environ)
    env.update({
        "SDL_AUDIO_DRIVER": "dummy", "KRV_OTO": "1", "KRV_GORUNUR": "1", "KRV_FPS": "1",
        "KRV_SANAL_SAAT": "0", "KRV_CIZICI": renderer, "KRV_CRT": str(crt), "KRV_PENCERE": size,
        "KRV_KAYIT_DIZIN": user, "KRV_GIRDI": SCRIPTS[phase],
        "KRV_SURE": str(int((SETTLE_S + seconds + 1) * 1000)),
    })
    env.pop("SDL_VIDEO_DRIVER", None)
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(build, "korvan"), os.path.join(build, "standin", "game"),
                             "--pencere", "--hemen"], env=env, stderr=subprocess.PIPE, text=True)
    time.sleep(SETTLE_S)
    cpu0, t0 = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    cpu1, t1 = cpu_seconds(proc.pid), time.monotonic()
    _, err = proc.communicate(timeout=60)
    shutil.rmtree(user, ignore_errors=True)
    rates = []
    for line in err.splitlines():
        m = re.match(r"\[fps (\d+)\] (\d+)", line)
        if m and SETTLE_S * 1000 <= int(m.group(1)) <= (SETTLE_S + seconds) * 1000:
            rates.append(int(m.group(2)))
    chosen = next((l for l in err.splitlines() if l.startswith("[cizici]")), "?")
    fps = statistics.median(rates) if rates else 0
    return fps, 100.0 * (cpu1 - cpu0) / (t1 - t0), chosen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--renderers", default="software,opengl")
    ap.add_argument("--size", default="1280x960")
    args = ap.parse_args()
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 2560x1600x24", sys.executable] + sys.argv)
    print(f"{'renderer':10} {'crt':>3} {'phase':6} {'fps':>6} {'cpu %':>7}  chosen")
    for renderer in args.renderers.split(","):
        for crt in (0, 1):
            for phase in ("title", "play"):
                fps, cpu, chosen = run(args.build, renderer, crt, phase, args.seconds, args.size)
                print(f"{renderer:10} {crt:>3} {phase:6} {fps:6.1f} {cpu:7.1f}  {chosen}", flush=True)


if __name__ == "__main__":
    main()
