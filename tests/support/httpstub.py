#!/usr/bin/env python3
"""A small HTTP/1.1 server for the tests: it answers from a route table, on
127.0.0.1 only, over plain HTTP and (with --tls) over TLS with a self-signed
certificate made by `openssl req -x509`. Every request is logged as one JSON
line. Standard library only.

    httpstub.py --routes ROUTES.json --ready READY [--log LOG] [--tls DIR]

READY receives "http PORT" (and "https PORT") once the server listens. ROUTES is
read again for every request, so a test may change it while the stub runs. It
maps "METHOD path" or "path" (with or without its query) to a route:

    status      the status code (200)
    reason      the reason phrase ("OK", "Not Found", ...)
    headers     extra header lines, {"Name": "value"}
    body        the body as text; {port} and {https_port} are filled in
    body_b64    the body as base64 (binary data)
    file        the body is this file's content
    size        the body is SIZE bytes of a fixed pattern
    length      the Content-Length sent: a number, "auto" (the default: the
                body's size) or null (none; the body ends when the
                connection closes)
    redirect    a Location; the status defaults to 302
    pause       seconds to wait before answering
    stall_after bytes of the body after which the answer stalls
    stall       seconds the answer stalls there (default: until the client goes)

Unknown paths get 404. The connection is closed after every answer.
"""

import argparse
import base64
import http.server
import json
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

PATTERN = bytes(range(256)) * 256  # 64 KiB


class Stub:
    def __init__(self, routes_path, log_path):
        self.routes_path = routes_path
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.ports = {}

    def routes(self):
        try:
            with open(self.routes_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log(self, record):
        if not self.log_path:
            return
        with self.log_lock:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(record, ensure_ascii=False) + "\n")

    def fill(self, text):
        return (text.replace("{port}", str(self.ports.get("http", 0)))
                    .replace("{https_port}", str(self.ports.get("https", 0))))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "httpstub/1.0"
    sys_version = ""

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def do_HEAD(self):
        self.answer()

    def find_route(self, stub):
        table = stub.routes()
        path = self.path
        bare = path.split("?", 1)[0]
        for key in (self.command + " " + path, path, self.command + " " + bare, bare):
            if key in table:
                return table[key]
        return None

    def answer(self):
        stub = self.server.stub
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length > 0 else b""
        stub.log({
            "scheme": self.server.scheme,
            "method": self.command,
            "path": self.path,
            "version": self.request_version,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body_in.decode("utf-8", "replace"),
        })
        self.close_connection = True
        route = self.find_route(stub)
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("pause"):
            time.sleep(float(route["pause"]))

        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
            body_size = len(body)
        elif "size" in route:
            body = None
            body_size = int(route["size"])
        elif "body_b64" in route:
            body = base64.b64decode(route["body_b64"])
            body_size = len(body)
        else:
            body = stub.fill(route.get("body", "")).encode("utf-8")
            body_size = len(body)

        status = int(route.get("status", 302 if "redirect" in route else 200))
        self.send_response(status, route.get("reason"))
        if "redirect" in route:
            self.send_header("Location", stub.fill(route["redirect"]))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, stub.fill(str(value)))
        announced = route.get("length", "auto")
        if announced == "auto":
            self.send_header("Content-Length", str(body_size))
        elif announced is not None:
            self.send_header("Content-Length", str(announced))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return

        stall_after = route.get("stall_after")
        sent = 0
        try:
            while sent < body_size:
                if stall_after is not None and sent >= int(stall_after):
                    break
                end = body_size if stall_after is None else min(body_size, int(stall_after))
                if body is None:
                    # The pattern runs on across pieces: byte n is n % 256.
                    offset = sent % len(PATTERN)
                    piece = PATTERN[offset: offset + min(len(PATTERN) - offset, end - sent)]
                else:
                    piece = body[sent:end][: 1 << 20]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
            if stall_after is not None:
                self.stall(float(route.get("stall", 0)) or None)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def stall(self, seconds):
        # Waits until the time is up or the client has gone.
        end = None if seconds is None else time.monotonic() + seconds
        self.connection.settimeout(0.2)
        while end is None or time.monotonic() < end:
            try:
                if self.connection.recv(1) == b"":
                    return
            except socket.timeout:
                continue
            except (OSError, ssl.SSLError):
                return


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--log")
    parser.add_argument("--tls")
    args = parser.parse_args()

    stub = Stub(args.routes, args.log)
    servers = []
    plain = Server(("127.0.0.1", 0), Handler)
    plain.stub, plain.scheme = stub, "http"
    stub.ports["http"] = plain.server_address[1]
    servers.append(plain)
    if args.tls:
        cert, key = make_certificate(args.tls)
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        secure.stub, secure.scheme = stub, "https"
        stub.ports["https"] = secure.server_address[1]
        servers.append(secure)

    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    temp = args.ready + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        for name, port in stub.ports.items():
            f.write("%s %d\n" % (name, port))
    os.replace(temp, args.ready)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
