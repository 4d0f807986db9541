#!/usr/bin/env python3
"""The URL loader tests' server: plain HTTP and two HTTPS servers on 127.0.0.1, port 0.

    fl_url_server.py <certificate> <key> <wrong-host certificate> <wrong-host key>

Prints "http <port>", "https <port>" and "wronghost <port>" on standard output once all three
listen, then serves until it is killed. Routes (every server; GET, POST and HEAD, any other method
as GET):
    /bytes/<n>        n bytes (byte i = i % 251) with a Content-Length
    /chunked/<n>      n bytes chunked, then a trailer line "X-Trailer: end"
    /status/<code>    that status, body "status <code>"
    /redirect         302 to /bytes/10
    /nocache/<kind>   Cache-Control "No-Cache" (kind "plain") or "no-cache, no-store" (kind "store")
    /headers          raw header lines: "X-Empty:", "X-Blank: \\t ", "X-Spaced:  a b "
    /echo             "<method> <path>\\n", "<name>: <value>\\n" per request header, "\\n", body
    /slow/<n>/<ms>    n chunks of 1024 bytes, one every ms milliseconds
    /vars             the query text "a=1&b=x%20y"
    /badquery         the text "no pairs here"
"""
import http.server
import socketserver
import ssl
import sys
import threading
import time


def pattern(count):
    block = bytes(i % 251 for i in range(251))
    whole, rest = divmod(count, 251)
    return block * whole + block[:rest]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, extra=()):
        self.send_response(code)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def route(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = self.path.split("?")[0].strip("/").split("/")
        head = parts[0]
        if head == "bytes":
            return self.send_body(200, pattern(int(parts[1])), [("Content-Type", "application/octet-stream")])
        if head == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Trailer", "X-Trailer")
            self.end_headers()
            if self.command != "HEAD":
                data = pattern(int(parts[1]))
                for at in range(0, len(data), 4096):
                    self.send_chunk(data[at:at + 4096])
                self.wfile.write(b"0\r\nX-Trailer: end\r\n\r\n")
            return
        if head == "status":
            code = int(parts[1])
            return self.send_body(code, b"status %d" % code)
        if head == "redirect":
            return self.send_body(302, b"moved", [("Location", "/bytes/10")])
        if head == "nocache":
            value = "No-Cache" if parts[1] == "plain" else "no-cache, no-store"
            return self.send_body(200, b"fresh", [("Cache-Control", value)])
        if head == "headers":
            lines = [b"HTTP/1.1 200 OK", b"X-Empty:", b"X-Blank: \t ", b"X-Spaced:  a b ",
                     b"Content-Length: 2", b"", b""]
            self.wfile.write(b"\r\n".join(lines))
            if self.command != "HEAD":
                self.wfile.write(b"ok")
            return
        if head == "echo":
            text = "%s %s\n" % (self.command, self.path)
            text += "".join("%s: %s\n" % (name, value) for name, value in self.headers.items())
            return self.send_body(200, text.encode("latin-1") + b"\n" + body, [("Content-Type", "text/plain")])
        if head == "slow":
            count, pause = int(parts[1]), int(parts[2]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(count * 1024))
            self.end_headers()
            if self.command != "HEAD":
                for _ in range(count):
                    self.wfile.write(b"s" * 1024)
                    self.wfile.flush()
                    time.sleep(pause)
            return
        if head == "vars":
            return self.send_body(200, b"a=1&b=x%20y")
        if head == "badquery":
            return self.send_body(200, b"no pairs here")
        return self.send_body(404, b"no route")

    def do_GET(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_POST = do_HEAD = do_DELETE = do_OPTIONS = do_PUT = do_GET


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(certificate=None, key=None):
    server = Server(("127.0.0.1", 0), Handler)
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    certificate, key, wrong_certificate, wrong_key = sys.argv[1:5]
    ports = [("http", serve()), ("https", serve(certificate, key)), ("wronghost", serve(wrong_certificate, wrong_key))]
    for name, port in ports:
        sys.stdout.write("%s %d\n" % (name, port))
    sys.stdout.flush()
    threading.Event().wait()


if __name__ == "__main__":
    main()
