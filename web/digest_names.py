#!/usr/bin/env python3
"""Names the page's files by their content: NAME.EXT becomes NAME.DIGEST.EXT.

digest_names.py SITE: every file the page fetches gets the first 12 hex digits of its
SHA-256 in its name, and the quoted names in the files that refer to it are rewritten,
so a browser may keep each file for ever (web/serve.py says so) and a new build is
fetched anew. The page itself (korvan.html) keeps its name: it is the one address.
"""
import hashlib
import os
import re
import sys

# Files that name none of the others first, then those that name them, the page last.
ORDER = [
    "korvan.data",
    "korvan.wasm",
    "soundfont.sf2",
    "libfluidsynth-2.4.6.js",
    "korvan-re.png",
    "korvan.js",
    "synth_loader.js",
    "page.js",
    "korvan.html",
]
TEXT = (".js", ".html")
KEEP = {"korvan.html"}
DIGEST_DIGITS = 12


def digest_name(name, content):
    stem, extension = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(content).hexdigest()[:DIGEST_DIGITS]}{extension}"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    site = sys.argv[1]
    renamed = {}
    for name in ORDER:
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            content = f.read()
        if name.endswith(TEXT):
            text = content.decode("utf-8")
            for old, new in renamed.items():
                # Only whole quoted names: a path that merely ends in the name stays.
                text = re.sub(r"""(?<=["'])""" + re.escape(old) + r"""(?=["'])""", new, text)
            content = text.encode("utf-8")
        target = name if name in KEEP else digest_name(name, content)
        with open(os.path.join(site, target), "wb") as f:
            f.write(content)
        if target != name:
            os.remove(path)
            renamed[name] = target
    return 0


if __name__ == "__main__":
    sys.exit(main())
