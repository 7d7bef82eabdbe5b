#!/usr/bin/python3
"""Serves the browser build's site folder on 127.0.0.1, as `make serve` does.

Usage: scripts/serve-web.py SITE_DIR [PORT]      (PORT 8000 by default; 0 picks a free one)

The browser tests import make_server() from here to serve the same way.
"""
import functools
import http.server
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    """Static files with the types the page needs and no caching, so that a rebuilt
    site is what the next load gets."""

    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
    extensions_map.update({'.wasm': 'application/wasm', '.js': 'text/javascript', '.xm': 'application/octet-stream',
                           '.dat': 'application/octet-stream', '.webmanifest': 'application/manifest+json'})
    quiet = False

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        # A cross-origin isolated page gets the finer clock (5 us rather than 100 us),
        # which the browser benchmark's frame times need; the page loads nothing foreign.
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def make_server(site, port, quiet=False):
    """A threading HTTP server for `site` on 127.0.0.1:`port` (not yet serving)."""
    handler = functools.partial(type('Handler', (SiteHandler,), {'quiet': quiet}), directory=site)
    return http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    try:
        server = make_server(site, port)
    except OSError as e:
        sys.exit(f'serve-web: cannot listen on 127.0.0.1:{port}: {e.strerror} (choose another with PORT=...)')
    print(f'The show is at http://127.0.0.1:{server.server_address[1]}/  (Ctrl+C stops the server)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()


if __name__ == '__main__':
    main()
