#!/usr/bin/env python3
"""Serves the built page on localhost with the headers the page needs.

serve.py FOLDER [--port N] [--bind ADDRESS]; port 0 picks a free one and prints it.
Cross-origin isolation lets the browser give the page its full-precision timers and
shared memory; nothing here is served beyond the folder itself.
"""
import argparse
import functools
import os
import http.server
import re
import sys
import urllib.parse

DIGEST_NAME = re.compile(r"\.[0-9a-f]{12}\.[A-Za-z0-9]+$")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".sf2": "application/octet-stream",
    }

    # What the build compressed beforehand (FILE.gz beside FILE) goes out as it is, to
    # browsers that take it: the data and the program are most of the page's bytes.
    def send_head(self):
        path = self.translate_path(self.path)
        self.encoded = False
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.isfile(path) and os.path.isfile(path + ".gz"):
            try:
                f = open(path + ".gz", "rb")
            except OSError:
                return super().send_head()
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return f
        return super().send_head()

    # A file named by its digest (web/digest_names.py) never changes: browsers keep it.
    # The page and the rest are asked for again each time.
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        name = urllib.parse.urlsplit(self.path).path.rsplit("/", 1)[-1]
        if DIGEST_NAME.search(name):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--quiet", action="store_true")
    options = parser.parse_args()
    handler = functools.partial(Handler, directory=options.folder)
    with http.server.ThreadingHTTPServer((options.bind, options.port), handler) as server:
        server.verbose = not options.quiet
        host, port = server.server_address[:2]
        print(f"http://{host}:{port}/korvan.html", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
