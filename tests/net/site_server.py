#!/usr/bin/python3
"""A loopback web site for the transcript and unit tests of the HTTP client.

Serves the files of one folder over HTTP/1.0 on 127.0.0.1, logs every raw
request (line ends shown as \\r and \\n), and plays the faults that a JSON
file names per path:

  {"proxy": {"user": "user", "password": "pa:ss"},      (optional: proxy mode)
   "paths": {
     "/gone.dta":  {"status": 404},
     "/moved.dta": {"status": 302, "headers": ["Location: http://Other/Y"]},
     "/short.dta": {"length": 5000},         (a Content-Length that lies)
     "/nolen.txt": {"length": null},         (no Content-Length at all)
     "/odd.txt":   {"status_line": "HTTP/1.0 404"},
     "/own.txt":   {"head": "HTTP/1.0 200 OK\\r\\n\\r\\n"},   (the whole head)
     "/long.txt":  {"long_header": 3000},    (one header line of that length)
     "/reset.dta": {"reset_after": 100},     (reset after that many body bytes)
     "/stall.dta": {"stall": 5},             (say nothing for that many seconds)
     "/inline.do": {"body": "display 1\\n"}}}

In proxy mode the server listens on a free port below 32001, requires the
absolute URI "http://host:port/path" in the request line and, when a user is
given, the matching "Proxy-Authorization: Basic ..." header (else 407); the
path part of the URI selects the file.

The port goes to --port-file once the server listens.  The server stops
after --max-requests requests or --lifetime seconds, or when killed.
Standard library only: it runs under Debian's /usr/bin/python3.
"""

import argparse
import base64
import json
import os
import random
import socket
import struct
import sys
import threading
import time
import urllib.parse

HEAD_LIMIT = 65536


def read_head(conn):
    """The raw request head up to and including the empty line (bytes)."""
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
        if len(data) > HEAD_LIMIT:
            break
    return data


def shown(raw):
    """The request as logged: one line per request line, ends made visible."""
    text = raw.decode("latin-1")
    out = []
    line = ""
    for ch in text:
        if ch == "\r":
            line += "\\r"
        elif ch == "\n":
            line += "\\n"
            out.append(line)
            line = ""
        else:
            line += ch
    if line:
        out.append(line)
    return "\n".join(out) + "\n"


class Site:
    def __init__(self, args):
        self.root = os.path.abspath(args.root)
        self.config = {}
        if args.config and os.path.exists(args.config):
            with open(args.config, encoding="utf-8") as f:
                self.config = json.load(f)
        self.paths = self.config.get("paths", {})
        self.proxy = self.config.get("proxy")
        self.log_path = args.log
        self.max_requests = args.max_requests
        self.lock = threading.Lock()
        self.requests = 0
        self.done = threading.Event()

    def log(self, raw):
        if not self.log_path:
            return
        with self.lock:
            with open(self.log_path, "a", encoding="latin-1", newline="\n") as f:
                f.write(shown(raw))
                f.flush()

    def count(self):
        with self.lock:
            self.requests += 1
            if self.max_requests and self.requests >= self.max_requests:
                self.done.set()

    def body_of(self, path, fault):
        if "body" in fault:
            return fault["body"].encode("latin-1")
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def target(self, request_line):
        """The path the request asks for, or an error status."""
        parts = request_line.split(" ")
        if len(parts) != 3 or parts[0] != "GET" or not parts[2].startswith("HTTP/"):
            return None, 400
        uri = parts[1]
        if self.proxy is not None:
            if not uri.startswith("http://"):
                return None, 400
            rest = uri[len("http://"):]
            slash = rest.find("/")
            if slash < 0:
                return "/", 0
            return rest[slash:], 0
        if not uri.startswith("/"):
            return None, 400
        return uri, 0

    def authorized(self, headers):
        if self.proxy is None or not self.proxy.get("user"):
            return True
        want = "Basic " + base64.b64encode(
            (self.proxy["user"] + ":" + self.proxy.get("password", "")).encode("latin-1")).decode("ascii")
        return headers.get("proxy-authorization") == want

    def serve(self, conn):
        raw = read_head(conn)
        if not raw:
            return
        self.log(raw)
        self.count()
        lines = raw.decode("latin-1").replace("\r\n", "\n").split("\n")
        headers = {}
        for h in lines[1:]:
            if ":" in h:
                k, v = h.split(":", 1)
                headers[k.strip().lower()] = v.strip()
        path, bad = self.target(lines[0])
        if bad:
            conn.sendall(b"HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        if not self.authorized(headers):
            conn.sendall(b"HTTP/1.0 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
            return
        query = path.find("?")
        if query >= 0:
            path = path[:query]
        path = urllib.parse.unquote(path)
        fault = self.paths.get(path, {})
        if "stall" in fault:
            time.sleep(float(fault["stall"]))
            return
        body = self.body_of(path, fault)
        status = fault.get("status", 200 if body is not None else 404)
        if body is None:
            body = b"<html>not here</html>\n" if status >= 400 else b""
        if "head" in fault:
            head = fault["head"].encode("latin-1")
        else:
            first = fault.get("status_line", "HTTP/1.0 %d %s" % (status, "OK" if status < 300 else "Status"))
            head_lines = [first]
            if "long_header" in fault:
                n = int(fault["long_header"])
                head_lines.append("X-Filler: " + "x" * (n - len("X-Filler: ")))
            head_lines += fault.get("headers", [])
            length = fault.get("length", len(body))
            if length is not None:
                head_lines.append("Content-Length: %d" % length)
            head = ("\r\n".join(head_lines) + "\r\n\r\n").encode("latin-1")
        if "reset_after" in fault:
            conn.sendall(head + body[: int(fault["reset_after"])])
            time.sleep(0.2)
            # A zero linger time makes the close send a reset.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return
        conn.sendall(head + body)


def listen(proxy):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if proxy:
        # `set httpproxyport` takes 1 to 32000: a free port in that range.
        for _ in range(200):
            try:
                s.bind(("127.0.0.1", random.randint(20000, 32000)))
                break
            except OSError:
                continue
        else:
            raise SystemExit("no free port below 32001")
    else:
        s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", required=True)
    ap.add_argument("--config")
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log")
    ap.add_argument("--max-requests", type=int, default=0)
    ap.add_argument("--lifetime", type=float, default=300.0)
    args = ap.parse_args()

    site = Site(args)
    sock = listen(site.proxy is not None)
    port = sock.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)

    def handle(conn):
        try:
            with conn:
                site.serve(conn)
        except OSError:
            pass

    def accept_loop():
        while not site.done.is_set():
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            threading.Thread(target=handle, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    site.done.wait(args.lifetime)
    time.sleep(0.2)   # let the last answer go out
    sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
