"""An FTP server that misbehaves as the name of the file says, and prints every command. Usage: faulty_ftp.py PORT"""

import socket
import socketserver
import struct
import sys
import time

CONTENT = b"0123456789"
PLAIN_REPLIES = {"PASS": "230 ok", "SYST": "215 UNIX", "FEAT": "211-a\r\n MLST\r\n211 b",
                 "TYPE": "200 ok", "PWD": '257 "/a ""b""" is current', "MKD": "550 no"}
STORED = {}
FTP_READ_TIMEOUT = 2
LISTING = b"Type=CDir; /\r\ntype=pdir; up\r\nTYPE=File;Size=5000000000; only listed\r\n"


class Session(socketserver.StreamRequestHandler):
    def say(self, text):
        self.wfile.write(text.encode() + b"\r\n")

    def handle(self):
        self.say("220 ready")
        self.offset = 0
        for line in self.rfile:
            command = line.decode().rstrip("\r\n")
            print(command)
            verb, _, argument = command.partition(" ")
            if verb in PLAIN_REPLIES:
                self.say(PLAIN_REPLIES[verb])
            else:
                getattr(self, verb.lower())(argument.rpartition("/")[2])

    def user(self, name):
        """Lets the user "trusted" in without a password."""
        self.say("230 ok" if name == "trusted" else "331 ok")

    def cwd(self, name):
        self.directory = name
        self.say("250 ok")

    def rest(self, offset):
        self.offset = int(offset)
        self.say("350 ok")

    def pasv(self, _):
        self.listener = socket.create_server(("127.0.0.1", 0))
        # Nothing listens at the host that is named.
        self.say("227 (127,0,0,99,%d,%d)" % divmod(self.listener.getsockname()[1], 256))

    def size(self, name):
        size = STORED.get(name, None if name.startswith("new") else len(CONTENT))
        self.say("550 no such file" if size is None else f"213 {size}")

    def start_transfer(self, reply="125 go"):
        self.say(reply)
        with self.listener:
            return self.listener.accept()[0]

    def mlst(self, name):
        while name == "endless":
            self.say("250-more")
        while name == "unbroken":
            self.wfile.write(b"250" * 1000)
        if name == "late":
            self.rfile.readline()
        if name.startswith("only "):
            self.say("500 unknown")
        elif name.startswith(("new", "hidden")):
            self.say("550 no such file")
        else:
            self.say(f"250-\r\n type={'dir' if name == 'late' else 'file'};size=10; /{name}\r\n250 end")

    def mlsd(self, _):
        with self.start_transfer() as data:
            odd = {
                "garbled": b"nonsense\r\n",
                "slash": b"type=dir; a/b\r\n",
                "longest": b"type=file;size=1; " + b"n" * 255 + b"\r\n",
                "too long": b"type=file;size=1; " + b"n" * 300 + b"\r\n",
            }
            data.sendall(LISTING + odd.get(self.directory, b""))
            # As a long listing comes, and the end reply after it, beyond the time-out of a reply.
            for part in range(2 if self.directory == "slow" else 0):
                time.sleep(FTP_READ_TIMEOUT * 0.75)
                data.sendall(b"type=file;size=1; part %d\r\n" % part)
        self.say("451 cut" if self.directory == "cut" else "226 done")

    def retr(self, name):
        with self.start_transfer() as data:
            data.sendall(CONTENT[self.offset:5 if name in ("short", "stalled", "reset") else None])
            if name == "stalled":
                data.recv(1)
            if name == "reset":
                data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.offset = 0
        self.say("226 done")

    def stor(self, name):
        """Ends with the code that follows "new" in the name."""
        reply = name[3:6] + " so it ends"
        with self.start_transfer(reply if "early" in name else "125 go") as data:
            STORED[name] = len(data.makefile("rb").read()) - ("lossy" in name)
        if "early" not in name:
            self.say(reply)


socketserver.ThreadingTCPServer.allow_reuse_address = True
socketserver.ThreadingTCPServer(("127.0.0.1", int(sys.argv[1])), Session).serve_forever()
