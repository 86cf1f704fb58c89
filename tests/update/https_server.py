#!/usr/bin/env python3
"""A scripted HTTPS server for the update checker's network tests; run by https_harness.sh
inside a private network namespace, never on a real network.

Serves the same routes on 127.0.0.1:443 and 127.0.0.1:8443 with a certificate of the test CA,
and on 127.0.0.1:4443 with a certificate of a second CA that nothing trusts. Every request is
logged; GET /log returns the log (port and path per line). With TF_HTTPS_INSTALLER naming a
file, it also serves a signed release of that file as the Windows installer under /win/. Exits
by itself after --lifetime seconds, whatever happens to its parent.
"""
import argparse
import hashlib
import http.server
import json
import os
import pathlib
import socket
import ssl
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import manifest_cases  # noqa: E402

LOG = []
LOG_LOCK = threading.Lock()
CHUNK = 65536
STALL_SECONDS = 30  # how long /stall keeps a reply open without sending more
SLOW_CHUNK = 4096
SLOW_PAUSE = 0.02  # between the chunks of /slow/<size>


def manifest_payload():
    return json.dumps({
        "schema": 1,
        "issued": "2026-12-01",
        "allowed_hosts": ["127.0.0.1"],
        "products": {"Kestrine": {
            "name": "TF-RK Bus Comp", "notes": "", "page": "", "version": "1.0.2",
            "platforms": {"win-x64": {"url": "https://127.0.0.1/hello", "sha256": "ab" * 32,
                                      "size": 5, "min_os": "10"},
                          "mac-universal": {"url": "https://127.0.0.1/hello",
                                            "sha256": hashlib.sha256(b"hello").hexdigest(),
                                            "size": 5, "min_os": "12"}}}},
    }).encode()


def windows_routes(installer_path):
    """A release whose Windows installer is the file at installer_path, for the Windows build's
    test under Wine, which names this server "localhost"."""
    installer = pathlib.Path(installer_path).read_bytes()
    url = "https://localhost/win/Kestrine-1.0.2-Setup.exe"
    payload = json.dumps({
        "schema": 1,
        "issued": "2026-12-01",
        "allowed_hosts": ["localhost"],
        "products": {"Kestrine": {
            "name": "TF-RK Bus Comp", "notes": "", "page": "", "version": "1.0.2",
            "platforms": {"win-x64": {"url": url, "sha256": hashlib.sha256(installer).hexdigest(),
                                      "size": len(installer), "min_os": "10"}}}},
    }).encode()
    return {"/win/updates/manifest.json": manifest_cases.signed(payload),
            "/win/Kestrine-1.0.2-Setup.exe": installer}


def routes():
    good = manifest_payload()
    fixed = {
        "/hello": b"hello",
        "/hello!": b"hello!",
        "/hell": b"hell",
        "/jello": b"jello",
        "/target": b"target",
        "/updates/manifest.json": manifest_cases.signed(good),
        "/bad/manifest.json": manifest_cases.envelope(good, manifest_cases.sign(good)),
        "/notutf8/manifest.json": manifest_cases.signed(good)[:-1] + b"\xe2",
        # 200,000 overlong "[": a parser that decoded them would recurse that deep.
        "/overlong/manifest.json": b"\xc1\x9b" * 200000,
        # After "-" the parser reads the quote as a digit: every bracket after it is a level to it.
        "/minus-quote/manifest.json": b'[-",' + b"[" * (1048576 - 4),
        "/big/manifest.json": b" " * 1048577,
    }
    if os.environ.get("TF_HTTPS_INSTALLER"):
        fixed.update(windows_routes(os.environ["TF_HTTPS_INSTALLER"]))
    return fixed


class Handler(http.server.BaseHTTPRequestHandler):
    fixed = {}

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        port = self.server.server_address[1]
        path = self.path
        if path == "/log":
            with LOG_LOCK:
                text = "".join("%d %s\n" % entry for entry in LOG)
            return self.reply(200, text.encode())
        with LOG_LOCK:
            LOG.append((port, path))
        if path in self.fixed:
            return self.reply(200, self.fixed[path])
        if path == "/cache-control":
            return self.reply(200, (self.headers.get("Cache-Control") or "").encode())
        if path.startswith("/bytes/"):
            return self.reply(200, b"x" * int(path[len("/bytes/"):]))
        if path == "/status/404":
            return self.reply(404, b"not here")
        if path == "/status/301":
            return self.reply(301, b"", [("Location", "/target")])
        if path == "/stall":
            # A header and the first bytes of a body, then silence: the client is left reading.
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"0123")
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            return None
        if path.startswith("/slow/"):
            # A whole reply, a little at a time: a download that is still running when a test acts.
            size = int(path[len("/slow/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            while size > 0:
                n = min(size, SLOW_CHUNK)
                self.wfile.write(b"s" * n)
                self.wfile.flush()
                size -= n
                time.sleep(SLOW_PAUSE)
            return None
        if path.startswith("/stream/"):
            size = int(path[len("/stream/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            block = b"z" * CHUNK
            while size > 0:
                n = min(size, CHUNK)
                self.wfile.write(block[:n])
                size -= n
            return None
        return self.reply(404, b"no such route")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are what some tests do on purpose


class Server6(Server):
    address_family = socket.AF_INET6


def serve(port, cert, key, host="127.0.0.1"):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = (Server6 if ":" in host else Server)((host, port), Handler)
    # The handshake runs in the request's thread, so a client that stalls it blocks nobody else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--untrusted-cert", required=True)
    p.add_argument("--untrusted-key", required=True)
    p.add_argument("--ready", required=True)
    p.add_argument("--lifetime", type=float, required=True)
    a = p.parse_args()

    Handler.fixed = routes()
    serve(443, a.cert, a.key)
    serve(8443, a.cert, a.key)
    serve(4443, a.untrusted_cert, a.untrusted_key)
    # "localhost" may name ::1 before 127.0.0.1; where loopback has IPv6, it is served there too.
    try:
        serve(443, a.cert, a.key, "::1")
    except OSError:
        pass
    pathlib.Path(a.ready).write_text(str(os.getpid()))
    time.sleep(a.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
