"""A loopback HTTP server for the download tests (standard library only).

    with LoopbackServer() as server:
        server.add("/block.7zip", data)              # bytes, or a Path served in chunks
        server.add("/cut.7zip", data, cut=[3000])    # the first GET stops after 3000 body bytes
        server.url("/block.7zip")                     # http://127.0.0.1:<port>/block.7zip

Per file: `cut` (body bytes sent by successive GETs before the connection is
closed, while the full length is announced), `stall` (body bytes sent before the
answer stops, without closing, until the server stops), `ignore_range` (answer 200 with the
whole file to a Range request), `auth` ((user, password): 401 with Basic
authentication unless they are sent), `pace` ((bytes, seconds): the body goes out in
pieces of that many bytes with that pause after each, so that a client sees it arrive
in parts). Server-wide: `proxy_auth` ((user, password):
requests with an absolute URI, i.e. sent to a proxy, are answered 407 unless
Proxy-Authorization carries them). Paths not added answer 404.

Every request is logged in `server.log` as a dict: method, target (as written in
the request line), path, absolute (request line carried an absolute URI), range,
authorization, proxy_authorization.

Run directly (python3 httpserver.py FILE [PORT]) it serves FILE as /NAME and as
/rN/NAME for N from 0 to 99 (fresh URLs for downloaders that cache), NAME being
the file's name, and prints the first URL, for benchmarks.
"""
import base64
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

CHUNK = 1 << 20


class _File:
    def __init__(self, data, cut=None, ignore_range=False, auth=None, stall=None, pace=None):
        self.data = data
        self.pace = pace
        self.stall = stall
        self.cut = list(cut or [])
        self.ignore_range = ignore_range
        self.auth = auth

    def size(self):
        return self.data.stat().st_size if isinstance(self.data, Path) else len(self.data)

    def chunks(self, start, count):
        if isinstance(self.data, Path):
            with open(self.data, "rb") as f:
                f.seek(start)
                while count > 0:
                    block = f.read(min(CHUNK, count))
                    if not block:
                        return
                    count -= len(block)
                    yield block
        else:
            for at in range(start, start + count, CHUNK):
                yield self.data[at:min(at + CHUNK, start + count)]


def _pieces(block, pace):
    if not pace:
        yield block
        return
    for at in range(0, len(block), pace[0]):
        yield block[at:at + pace[0]]


def _basic(user, password):
    return "Basic " + base64.b64encode(f"{user}:{password}".encode("latin-1")).decode("ascii")


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "loopback/1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self._answer(body=False)

    def do_GET(self):
        self._answer(body=True)

    def _plain(self, code, extra=()):
        text = f"{code} {self.responses.get(code, ('',))[0]}".encode()
        self.send_response(code)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(text)

    def _answer(self, body):
        owner = self.server.owner
        absolute = "://" in self.path
        path = urlsplit(self.path).path if absolute else self.path.split("?")[0]
        entry = {"method": self.command, "target": self.path, "path": path, "absolute": absolute,
                 "range": self.headers.get("Range"), "authorization": self.headers.get("Authorization"),
                 "proxy_authorization": self.headers.get("Proxy-Authorization"),
                 "user_agent": self.headers.get("User-Agent"), "version": self.request_version}
        with owner.lock:
            owner.log.append(entry)
        if owner.proxy_auth and absolute and self.headers.get("Proxy-Authorization") != _basic(*owner.proxy_auth):
            return self._plain(407, [("Proxy-Authenticate", 'Basic realm="proxy"')])
        f = owner.files.get(path)
        if f is None:
            return self._plain(404)
        if f.auth and self.headers.get("Authorization") != _basic(*f.auth):
            return self._plain(401, [("WWW-Authenticate", 'Basic realm="media"')])
        size = f.size()
        start = 0
        wanted = self.headers.get("Range")
        if wanted and not f.ignore_range and wanted.startswith("bytes=") and wanted.endswith("-"):
            try:
                start = int(wanted[6:-1])
            except ValueError:
                start = 0
            if start >= size:
                return self._plain(416, [("Content-Range", f"bytes */{size}")])
        count = size - start
        self.send_response(206 if start else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(count))
        if start:
            self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
        if not f.ignore_range:
            self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        if not body:
            return
        with owner.lock:
            limit = f.cut.pop(0) if f.cut else f.stall
        sent = 0
        for block in f.chunks(start, count):
            if limit is not None and sent + len(block) > limit:
                block = block[:limit - sent]
            for piece in _pieces(block, f.pace):
                self.wfile.write(piece)
                if f.pace:
                    self.wfile.flush()
                    time.sleep(f.pace[1])
            sent += len(block)
            if limit is not None and sent >= limit:
                break
        self.wfile.flush()
        if f.stall is not None:
            owner.stopping.wait(300)
        if limit is not None:
            self.close_connection = True


class LoopbackServer:
    def __init__(self, port=0):
        self.files = {}
        self.log = []
        self.proxy_auth = None
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self._httpd = ThreadingHTTPServer(("127.0.0.1", port), _Handler)
        self._httpd.daemon_threads = True
        self._httpd.owner = self
        self._thread = None

    @property
    def port(self):
        return self._httpd.server_address[1]

    def url(self, path, credentials=None):
        who = f"{credentials[0]}:{credentials[1]}@" if credentials else ""
        return f"http://{who}127.0.0.1:{self.port}{path}"

    def add(self, path, data, cut=None, ignore_range=False, auth=None, stall=None, pace=None):
        self.files[path] = _File(data, cut, ignore_range, auth, stall, pace)

    def requests(self, method=None, path=None):
        with self.lock:
            return [e for e in self.log if (method is None or e["method"] == method)
                    and (path is None or e["path"] == path)]

    def start(self):
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self.stopping.set()
        self._httpd.shutdown()
        self._httpd.server_close()
        if self._thread:
            self._thread.join(timeout=10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


if __name__ == "__main__":
    server = LoopbackServer(int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    served = Path(sys.argv[1])
    server.add(f"/{served.name}", served)
    for n in range(100):
        server.add(f"/r{n}/{served.name}", served)
    server.start()
    print(server.url(f"/{served.name}"), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.stop()
