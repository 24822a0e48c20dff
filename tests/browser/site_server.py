"""The server of the page's tests: the site (with the headers its worker needs), the stand-in
for the browser's serial port (/test/), and the bridge behind that stand-in: a WebSocket at
/bridge?tty=PATH that opens PATH as the browser's serial driver would open the adapter (raw
8N1 at the rate asked for, no flow control) and carries its bytes both ways.

What the bridge was asked to do is kept in `events`, in order: ("open", rate), ("close",),
("lines", dtr, rts), ("wrote", count), ("lost",).
"""
import base64
import fcntl
import functools
import hashlib
import http.server
import json
import os
import select
import socket
import struct
import termios
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
}
WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
SPEEDS = {rate: getattr(termios, f"B{rate}") for rate in
          (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}


def unmasked(data, mask):
    """`data` XORed with the 4-byte `mask` repeated, as one integer operation (a byte at a time
    would cost the bridge a few microseconds a byte)."""
    key = (mask * (len(data) // 4 + 1))[:len(data)]
    return (int.from_bytes(data, "little") ^ int.from_bytes(key, "little")).to_bytes(
        len(data), "little")


class WebSocket:
    """The server's end of one WebSocket: whole messages in and out (no fragments: the page's
    messages are small)."""

    def __init__(self, connection):
        self.connection = connection
        self.buffered = b""

    def _take(self, count):
        while len(self.buffered) < count:
            chunk = self.connection.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffered += chunk
        taken, self.buffered = self.buffered[:count], self.buffered[count:]
        return taken

    def pending(self):
        return len(self.buffered) > 0

    def receive(self):
        """The next message: (opcode, payload); pings are answered here."""
        while True:
            first, second = self._take(2)
            opcode = first & 0x0F
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._take(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._take(8))[0]
            mask = self._take(4) if second & 0x80 else b"\0\0\0\0"
            payload = unmasked(self._take(length), mask)
            if opcode == 9:
                self.send(payload, 10)
                continue
            return opcode, payload

    def send(self, payload, opcode):
        header = bytes([0x80 | opcode])
        if len(payload) < 126:
            header += bytes([len(payload)])
        elif len(payload) < 65536:
            header += bytes([126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([127]) + struct.pack(">Q", len(payload))
        self.connection.sendall(header + payload)

    def send_json(self, message):
        self.send(json.dumps(message).encode(), 1)


def open_tty(path, rate):
    """Opens `path` raw 8N1 at `rate` without flow control, as a serial driver opens a port."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        set_raw(fd, rate)
    except (OSError, termios.error, KeyError):
        os.close(fd)
        raise
    return fd


def set_raw(fd, rate):
    attributes = termios.tcgetattr(fd)
    attributes[0] = 0                                               # iflag: no IXON, IXOFF
    attributes[1] = 0                                               # oflag
    attributes[2] = termios.CS8 | termios.CREAD | termios.CLOCAL    # cflag: 8N1, no HUPCL
    attributes[3] = 0                                               # lflag
    attributes[4] = attributes[5] = SPEEDS[rate]
    attributes[6][termios.VMIN] = 0
    attributes[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attributes)


class Bridge:
    """One stand-in port's session: its tty, opened and closed as the page asks."""

    def __init__(self, websocket, path, events):
        self.ws = websocket
        self.path = path
        self.events = events
        self.fd = None

    def control(self, message):
        op = message.get("op")
        try:
            if op == "open":
                self.fd = open_tty(self.path, int(message["rate"]))
                self.events.append(("open", int(message["rate"])))
                self.ws.send_json({"op": "opened"})
            elif op == "close":
                if self.fd is not None:
                    os.close(self.fd)
                    self.fd = None
                self.events.append(("close",))
                self.ws.send_json({"op": "closed"})
            elif op == "signals":
                self.events.append(("lines", message["dtr"], message["rts"]))
                bits = struct.pack("i", (termios.TIOCM_DTR if message["dtr"] else 0) |
                                   (termios.TIOCM_RTS if message["rts"] else 0))
                try:
                    fcntl.ioctl(self.fd, termios.TIOCMSET, bits)
                except OSError:
                    pass  # a pty has no modem-control lines; a serial driver's do
                self.ws.send_json({"op": "signalled"})
            elif op == "getSignals":
                bits = struct.unpack("i", fcntl.ioctl(self.fd, termios.TIOCMGET,
                                                      struct.pack("i", 0)))[0]
                self.ws.send_json({"op": "signals", "cts": bool(bits & termios.TIOCM_CTS),
                                   "dsr": bool(bits & termios.TIOCM_DSR),
                                   "ri": bool(bits & termios.TIOCM_RI),
                                   "dcd": bool(bits & termios.TIOCM_CD)})
            else:
                self.ws.send_json({"op": "error", "message": f"unknown op {op}"})
        except (OSError, termios.error, KeyError, ValueError) as error:
            self.ws.send_json({"op": "error", "message": str(error)})

    def write(self, data):
        view = memoryview(data)
        while view and self.fd is not None:
            try:
                written = os.write(self.fd, view)
                view = view[written:]
            except BlockingIOError:
                select.select([], [self.fd], [], 1)
            except OSError:
                self.lost()
                return
        self.events.append(("wrote", len(data)))
        self.ws.send_json({"op": "wrote", "count": len(data)})

    def lost(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        self.events.append(("lost",))
        self.ws.send_json({"op": "lost"})

    def serve(self):
        try:
            while True:
                watched = [self.ws.connection] + ([self.fd] if self.fd is not None else [])
                if not self.ws.pending():
                    ready, _, _ = select.select(watched, [], [], 1)
                else:
                    ready = [self.ws.connection]
                if self.fd is not None and self.fd in ready:
                    try:
                        data = os.read(self.fd, 65536)
                    except BlockingIOError:
                        data = None
                    except OSError:
                        data = b""
                    if data == b"":
                        self.lost()  # the far end hung up: the modem went away
                    elif data:
                        self.ws.send(data, 2)
                if self.ws.connection in ready:
                    opcode, payload = self.ws.receive()
                    if opcode == 8:
                        return
                    if opcode == 1:
                        self.control(json.loads(payload))
                    elif opcode == 2:
                        self.write(payload)
        except (ConnectionError, OSError):
            return
        finally:
            if self.fd is not None:
                os.close(self.fd)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def __init__(self, *args, site, server_state, **kwargs):
        self.site = site
        self.state = server_state
        super().__init__(*args, directory=site, **kwargs)

    def translate_path(self, path):
        if path.startswith("/test/"):
            return os.path.join(HERE, os.path.basename(urllib.parse.urlparse(path).path))
        return super().translate_path(path)

    def end_headers(self):
        for name, value in ISOLATION_HEADERS.items() if self.state.isolated else ():
            self.send_header(name, value)
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path != "/bridge":
            return super().do_GET()
        tty = urllib.parse.parse_qs(url.query).get("tty", [""])[0]
        # Only a tty the test named: the bridge opens nothing a page asks for beyond it.
        if tty not in self.state.ttys:
            self.send_error(403)
            return
        key = self.headers.get("Sec-WebSocket-Key", "")
        accept = base64.b64encode(hashlib.sha1((key + WEBSOCKET_GUID).encode()).digest())
        self.send_response_only(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode())
        http.server.BaseHTTPRequestHandler.end_headers(self)
        self.wfile.flush()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        Bridge(WebSocket(self.connection), tty, self.state.events).serve()
        self.close_connection = True

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        pass


class SiteServer:
    """The site and the bridge on a port of 127.0.0.1 chosen by the system, in a thread;
    without the isolation headers when not `isolated`."""

    def __init__(self, site, isolated=True):
        self.events = []
        self.isolated = isolated
        self.ttys = set()
        handler = functools.partial(Handler, site=site, server_state=self)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def bridge_url(self, tty):
        """The address of the bridge to `tty`, which the bridge then may open."""
        self.ttys.add(tty)
        return self.url.replace("http://", "ws://") + "/bridge?tty=" + urllib.parse.quote(tty)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
