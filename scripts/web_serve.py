#!/usr/bin/env python3
"""Serves a folder on the loopback for the browser build of fplot.

Usage: web_serve.py [--not-isolated] FOLDER [PORT]. Port 0 takes a free port; the first line
printed is "serving on PORT". The page is sent with the headers that make it cross-origin
isolated (COOP and COEP), so that it may use SharedArrayBuffer and run the threaded build,
unless --not-isolated leaves them out (the page then runs the one-thread build); nothing is
cached, so that a rebuilt program is the one loaded.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    isolated = True

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    args = sys.argv[1:]
    if args and args[0] == "--not-isolated":
        Handler.isolated = False
        args = args[1:]
    if not args or len(args) > 2:
        sys.exit("usage: web_serve.py [--not-isolated] FOLDER [PORT]")
    folder = args[0]
    port = int(args[1]) if len(args) > 1 else 8000
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"serving on {server.server_address[1]}", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
