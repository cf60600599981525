#!/usr/bin/env python3
"""A stand-in for the browser page of `zanto --web`, for the benchmarks: it
trades the printed address's token for the cookie, opens the WebSocket with
masked frames as a browser does, keeps the Results rows as the page keeps
them (row shifts plus changed rows), types a command line and times how long
until a row shows an expected text; then it stays connected, idle, while the
program's CPU time is read from /proc.

    webui_page.py URLFILE PID COMMAND LASTROW [IDLESECONDS]

Prints "page: ... s" lines; exits non-zero when the row never shows."""
import base64
import json
import os
import re
import select
import socket
import struct
import sys
import time


def http(port, head):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(head.encode())
    out = b""
    while True:
        b = s.recv(65536)
        if not b:
            break
        out += b
    s.close()
    return out.decode("latin-1")


class Page:
    def __init__(self, port, cookie, pagekey):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        key = base64.b64encode(os.urandom(16)).decode()
        host = f"127.0.0.1:{port}"
        self.sock.sendall((f"GET /ws HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           f"Sec-WebSocket-Version: 13\r\nOrigin: http://{host}\r\n"
                           f"Cookie: zanto_session_{port}={cookie}\r\n\r\n").encode())
        self.buf = b""
        while b"\r\n\r\n" not in self.buf:
            self.buf += self.sock.recv(65536)
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise SystemExit("page: the upgrade was refused")
        self.rows = []
        self.edit = 0
        self.pane = 0
        self.seq = 0
        self.messages = 0
        self.bytes = 0
        # The page's key first: the program hears nothing else before it.
        self.send_text(pagekey)

    def send(self, obj):
        self.send_text(json.dumps(obj))

    def send_text(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        if n < 126:
            head = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            head = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(head + mask + body)

    def apply(self, m):
        t = m.get("t")
        if t == "windows":
            for w in m["list"]:
                if "pane" in w:
                    self.pane = w["pane"]["h"]
                if "edit" in w:
                    self.edit = w["edit"]["h"]
        elif t == "rows":
            del self.rows[:m["shift"]]
            n = m["n"]
            self.rows[n:] = []
            self.rows.extend([None] * (n - len(self.rows)))
            for i, r in enumerate(m["rows"]):
                self.rows[m["from"] + i] = r

    def binary(self, payload):
        """A binary message (a graph frame); the benches that count them override it."""

    def pump(self, timeout):
        """Reads and applies what arrives within timeout seconds."""
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return
        b = self.sock.recv(1 << 20)
        if not b:
            raise SystemExit("page: the connection closed")
        self.buf += b
        self.bytes += len(b)
        while len(self.buf) >= 2:
            op = self.buf[0] & 15
            n = self.buf[1] & 0x7F
            pos = 2
            if n == 126:
                if len(self.buf) < 4:
                    break
                n = struct.unpack("!H", self.buf[2:4])[0]
                pos = 4
            elif n == 127:
                if len(self.buf) < 10:
                    break
                n = struct.unpack("!Q", self.buf[2:10])[0]
                pos = 10
            if len(self.buf) < pos + n:
                break
            payload = self.buf[pos:pos + n]
            self.buf = self.buf[pos + n:]
            if op == 1:
                self.messages += 1
                self.apply(json.loads(payload))
            elif op == 2:
                self.binary(payload)
            elif op == 8:
                raise SystemExit("page: the connection closed")

    def shows(self, text):
        return any(r is not None and r[0] == text for r in self.rows)

    def type_line(self, line):
        self.seq += 1
        n = len(line.encode())
        self.send({"t": "edit", "w": self.edit, "text": line, "s0": n, "s1": n, "seq": self.seq})
        self.seq += 1
        self.send({"t": "key", "w": self.edit, "vk": 13, "shift": False, "ctrl": False, "seq": self.seq})


def cputime(pid):
    """User plus system CPU seconds of the process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def connect(urlfile, cls=None):
    """Waits for the address file, logs in and returns a connected page
    (of class cls, Page by default) with the Command line and Results pane known."""
    for _ in range(400):
        if os.path.exists(urlfile) and open(urlfile).read().endswith("\n"):
            break
        time.sleep(0.025)
    url = open(urlfile).read().strip()
    m = re.match(r"http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]+)#([0-9a-f]+)$", url)
    port, token, pagekey = int(m.group(1)), m.group(2), m.group(3)
    host = f"127.0.0.1:{port}"
    answer = http(port, f"GET /?t={token} HTTP/1.1\r\nHost: {host}\r\n\r\n")
    cookie = re.search(rf"zanto_session_{port}=([0-9a-f]+)", answer).group(1)
    page = (cls or Page)(port, cookie, pagekey)
    page.send({"t": "screen", "w": 1024, "h": 768, "cw": 8, "ch": 16})
    until = time.monotonic() + 10
    while not (page.edit and page.pane) and time.monotonic() < until:
        page.pump(0.05)
    return page


def main():
    urlfile, pid, command, lastrow = sys.argv[1:5]
    idle = float(sys.argv[5]) if len(sys.argv) > 5 else 10.0
    page = connect(urlfile)
    # Settle, then type the command and wait for the row.
    page.pump(0.3)
    page.messages = page.bytes = 0
    start = time.monotonic()
    page.type_line(command)
    until = start + 600
    while not page.shows(lastrow):
        if time.monotonic() > until:
            raise SystemExit(f"page: no row {lastrow!r} within 600 s")
        page.pump(0.05)
    took = time.monotonic() - start
    print(f"page: last row shown after {took:.3f} s ({page.messages} messages, {page.bytes} bytes)")
    # Idle with the page open: the program should sleep in its poll.
    page.pump(0.5)
    c0, t0 = cputime(pid), time.monotonic()
    while time.monotonic() - t0 < idle:
        page.pump(0.2)
    c1, t1 = cputime(pid), time.monotonic()
    print(f"page: idle {t1 - t0:.1f} s with the page open, program CPU {c1 - c0:.3f} s")
    page.type_line("exit, clear")
    try:
        page.pump(1.0)
    except SystemExit:
        pass


if __name__ == "__main__":
    main()
