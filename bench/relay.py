"""A loopback relay for zbp that counts the requests and holds each one back."""

import contextlib
import socket
import socketserver
import threading
import time

HEAD_SIZE = 8
LENGTH_MASK = 0xFFFFFF
KIND_AT = 3
READ_KINDS = {12, 29}  # A read at the file's place, and one at an offset.


class Relay(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def __init__(self, server_port, delay):
        super().__init__(("127.0.0.1", 0), Connection)
        self.port = self.server_address[1]
        self.server_port, self.delay, self.requests, self.reads = server_port, delay, 0, 0
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def __exit__(self, *_):
        self.shutdown()
        self.server_close()


class Connection(socketserver.StreamRequestHandler):
    disable_nagle_algorithm = True

    def handle(self):
        with socket.create_connection(("127.0.0.1", self.server.server_port)) as upstream:
            upstream.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.pass_replies, args=[upstream], daemon=True).start()
            while head := self.rfile.read(HEAD_SIZE):
                # The length counts its own four bytes, and the body is padded to a multiple of four.
                length = int.from_bytes(head[4:], "big") & LENGTH_MASK
                body = self.rfile.read((length - 1) // 4 * 4)
                self.server.requests += 1
                self.server.reads += head[KIND_AT] in READ_KINDS
                time.sleep(self.server.delay)
                upstream.sendall(head + body)
            upstream.shutdown(socket.SHUT_WR)

    def pass_replies(self, upstream):
        with contextlib.suppress(OSError):
            while reply := upstream.recv(1 << 20):
                self.connection.sendall(reply)
