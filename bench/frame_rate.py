#!/usr/bin/env python3
"""Whole-process frame rate and processor share on the real clock, under an Xvfb of its own.

For every renderer, CRT setting and window size, one run per phase, each measured over the
same stretch after it has settled:
  menu    the start menu, untouched
  title   the title (credits skipped)
  play    a game played: a serve, the mouse sweeping the paddle across every 40 ms and a
          click every 700 ms, so the ball flies, bricks break, a life is lost and the
          grey fade and the next serve's transition run (the game ends after about 29 s,
          so keep --seconds at 20 or less)
  editor  the board editor, the mouse moving and placing bricks
Reported: the frames counted (frames / seconds between the first and the last), the
frame-interval median, 99th percentile and maximum, the share of intervals over 33 ms,
the program's CPU time (all its threads) and the display server's, each as a share of
one core, and the load average before the case.

  bench/frame_rate.py BUILD_DIR [--seconds 20] [--renderers software,opengl]
                      [--sizes 1280x960,1920x1080] [--phases menu,title,play,editor] [--crt 0,1]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SETTLE_S = 7.0  # credits skipped at 2.5 s, the title shown, play or the editor from 5.7 s

# Key codes as the scripted input takes them: the game's own, in hex.
SPACE, CTRL, F1 = "20", "11", "70"


def play_script(seconds):
    parts = ["2500:K" + SPACE, "5600:M320,240", "5700:L", "5750:l"]
    end = int((SETTLE_S + seconds + 1) * 1000)
    click = 6000
    # One command is taken per frame at most, so steps stay well apart: a click's press
    # and release must land in different frames after a fade has held the input back.
    for t in range(6000, end, 40):
        phase = (t % 1300) / 1300
        x = int(20 + 600 * (2 * phase if phase < 0.5 else 2 - 2 * phase))
        parts.append(f"{t}:M{x},400")
        if t >= click:
            parts += [f"{t}:L", f"{t + 60}:l"]
            click += 700
    return ";".join(parts)


def editor_script(seconds):
    parts = ["2500:K" + SPACE, f"5600:K{CTRL}", f"5650:K{F1}", f"5700:U{F1}", f"5750:U{CTRL}"]
    end = int((SETTLE_S + seconds + 1) * 1000)
    for n, t in enumerate(range(6500, end, 80)):
        # Across the board, now and then picking from the palette and placing.
        x, y = 40 + (n * 37) % 560, 60 + (n * 23) % 300
        parts.append(f"{t}:M{x},{y}")
        if n % 5 == 4:
            parts += [f"{t + 20}:L", f"{t + 60}:l"]
    return ";".join(parts)


def script(phase, seconds):
    if phase == "menu":
        return ""
    if phase == "title":
        return "2500:K" + SPACE
    return play_script(seconds) if phase == "play" else editor_script(seconds)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_server():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "2560x1600x24", "-nolisten",
                               "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def run(build, display, server_pid, renderer, crt, phase, seconds, size):
    user = tempfile.mkdtemp(prefix="krv_fps_")
    env = dict(os.environ)
    env.update({
        "DISPLAY": display, "SDL_AUDIO_DRIVER": "dummy", "KRV_OTO": "1", "KRV_GORUNUR": "1", "KRV_FPS": "1",
        "KRV_SANAL_SAAT": "0", "KRV_CIZICI": renderer, "KRV_CRT": str(crt), "KRV_PENCERE": size,
        "KRV_KAYIT_DIZIN": user, "KRV_GIRDI": script(phase, seconds),
        "KRV_SURE": str(int((SETTLE_S + seconds + 1) * 1000)),
    })
    env.pop("SDL_VIDEO_DRIVER", None)
    switches = ["--pencere"] + ([] if phase == "menu" else ["--hemen"])
    proc = subprocess.Popen([os.path.join(build, "korvan"), os.path.join(build, "standin", "game")] + switches,
                            env=env, stderr=subprocess.PIPE, text=True)
    time.sleep(SETTLE_S)
    cpu0, x0, t0 = cpu_seconds(proc.pid), cpu_seconds(server_pid), time.monotonic()
    time.sleep(seconds)
    cpu1, x1, t1 = cpu_seconds(proc.pid), cpu_seconds(server_pid), time.monotonic()
    _, err = proc.communicate(timeout=60)
    shutil.rmtree(user, ignore_errors=True)
    intervals = []
    for line in err.splitlines():
        # Each line holds the intervals of the second that ends at its time.
        m = re.match(r"\[aralik (\d+)\] ([\d,]*)", line)
        if m and m.group(2) and SETTLE_S * 1000 + 1000 <= int(m.group(1)) <= (SETTLE_S + seconds) * 1000:
            intervals += [int(v) / 1000 for v in m.group(2).split(",")]
    chosen = next((l for l in err.splitlines() if l.startswith("[cizici]")), "?")
    wall = t1 - t0
    result = {"cpu": 100 * (cpu1 - cpu0) / wall, "server": 100 * (x1 - x0) / wall, "chosen": chosen}
    if intervals:
        result.update(fps=1000 * len(intervals) / sum(intervals), p50=percentile(intervals, 0.5),
                      p99=percentile(intervals, 0.99), max=max(intervals),
                      slow=100 * sum(1 for v in intervals if v > 33.4) / len(intervals))
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--renderers", default="software,opengl")
    ap.add_argument("--sizes", default="1280x960")
    ap.add_argument("--phases", default="menu,title,play,editor")
    ap.add_argument("--crt", default="0,1")
    args = ap.parse_args()
    server, display = start_server()
    try:
        print(f"{'renderer':9} {'crt':>3} {'size':>9} {'phase':6} {'fps':>5} {'p50':>5} {'p99':>5} {'max':>6} "
              f"{'>33ms':>6} {'cpu %':>6} {'X %':>5} {'load':>5}  chosen", flush=True)
        for renderer in args.renderers.split(","):
            for size in args.sizes.split(","):
                for crt in (int(c) for c in args.crt.split(",")):
                    for phase in args.phases.split(","):
                        load = os.getloadavg()[0]
                        r = run(args.build, display, server.pid, renderer, crt, phase, args.seconds, size)
                        if "fps" not in r:
                            print(f"{renderer:9} {crt:>3} {size:>9} {phase:6} no frames counted", flush=True)
                            continue
                        print(f"{renderer:9} {crt:>3} {size:>9} {phase:6} {r['fps']:5.1f} {r['p50']:5.1f} "
                              f"{r['p99']:5.1f} {r['max']:6.1f} {r['slow']:5.1f}% {r['cpu']:6.1f} "
                              f"{r['server']:5.1f} {load:5.1f}  {r['chosen']}", flush=True)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
