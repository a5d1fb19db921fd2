#!/usr/bin/env python3
"""A recorded session's size and writing cost, on the real clock.

Plays a session of --seconds (the start menu, the title, a game with the mouse sweeping
the paddle and a click every 700 ms, then the ESC menu held open for the last fifth) with
--oturum-kaydet, then reports the file's size, scaled to ten minutes of play, and the
writer's time for the session's records as a share of one core
(krv_bench_session_write). Targets: at most 50 KB for ten minutes, at most 1 % of a core.

  bench/session_recording.py BUILD_DIR [--seconds 60] [--keep FILE]
"""
import argparse
import os
import subprocess
import sys
import tempfile


def script(seconds):
    parts = ["800:K0D", "850:U0D", "2500:K20", "5600:M320,240", "5700:L", "5750:l"]
    end = int(seconds * 1000)
    menu_from = int(end * 0.8)
    click = 6000
    for t in range(6000, menu_from, 40):
        phase = (t % 1300) / 1300
        x = int(20 + 600 * (2 * phase if phase < 0.5 else 2 - 2 * phase))
        parts.append(f"{t}:M{x},400")
        if t >= click:
            parts += [f"{t}:L", f"{t + 60}:l"]
            click += 700
    parts.append(f"{menu_from}:K1B")
    return ";".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--keep", help="where to keep the recording")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory(prefix="krv-session-bench-") as tmp:
        recording = os.path.join(tmp, "oturum.krvo")
        env = {k: v for k, v in os.environ.items() if not k.startswith("KRV_")}
        env.update({
            "SDL_VIDEO_DRIVER": "offscreen", "SDL_AUDIO_DRIVER": "dummy", "SDL_RENDER_DRIVER": "software",
            "KRV_OTO": "1", "KRV_KAYIT_DIZIN": os.path.join(tmp, "user"), "KRV_SENTEZ": "0",
            "KRV_SURE": str(int(args.seconds * 1000)),
        })
        # One environment string holds at most 128 kB on Linux: ten minutes' script goes by file.
        inputs = script(args.seconds)
        if len(inputs) > 65536:
            env["KRV_GIRDI_DOSYA"] = os.path.join(tmp, "girdi.txt")
            with open(env["KRV_GIRDI_DOSYA"], "w") as f:
                f.write(inputs)
        else:
            env["KRV_GIRDI"] = inputs
        os.makedirs(env["KRV_KAYIT_DIZIN"])
        subprocess.run([os.path.join(build, "korvan"), os.path.join(build, "standin", "game"), "--pencere",
                        "--ingilizce", "--oturum-kaydet", recording], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = subprocess.run([os.path.join(build, "bench", "krv_bench_session_write"), recording],
                             check=True, capture_output=True, text=True).stdout
        sys.stdout.write(out)
        if args.keep:
            os.replace(recording, args.keep)


if __name__ == "__main__":
    main()
