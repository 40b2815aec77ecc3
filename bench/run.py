"""Runs the same work on zbue and on the yardstick, in alternating rounds on tmpfs, and prints medians and ratios.

Every measurement gets a new mount, so nothing comes from the kernel's cache but what a row does again on purpose.
Start it through scripts/bench.
"""

import argparse
import contextlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from relay import Relay

ROUND_TRIP_DELAY = 0.020
START_DEADLINE = 30


@dataclass(frozen=True)
class Work:
    title: str
    verb: str  # Of zbue-workload.
    path: str
    count: int
    unit: str


WRITE = Work("write 128 MiB in sequence", "write", "out/big", 128, "MiB")
READ = Work("read 128 MiB in sequence, not cached", "read", "big", 128, "MiB")
RANDOM = Work("random 4 KiB reads", "random", "big", 4000, "reads")
CREATE = Work("create and write 2 KiB files", "create", "out", 1000, "files")
DEEP = Work("create and stat files eight directories deep", "deep", "out", 1000, "files")
STAT = Work("list and stat a directory", "stat", "1000", 1000, "entries")
WORKS = [WRITE, READ, RANDOM, CREATE, DEEP, STAT]
SHORT_LIST = Work("list 1,000 entries", "list", "1000", 1000, "entries")
LONG_LIST = Work("list 100,000 entries", "list", "100000", 100000, "entries")


@dataclass(frozen=True)
class Again:
    """Work done on a mount after what comes before it, and how many opens it makes."""
    work: Work
    before: Work
    opens: int
    local: bool = False


AGAIN_WORKS = [
    Again(Work("zbp: read an unchanged 4 MiB file again", "read", "4m", 4, "MiB"), Work("", "read", "4m", 4, ""), 1),
    Again(Work("zbp: read a 4 MiB file that the mount wrote", "read", "out/4m", 4, "MiB"),
          Work("", "write", "out/4m", 4, ""), 1),
    Again(Work("zbp: open, read and close a 2 KiB file again", "reopen", "2k", 1000, "opens"),
          Work("", "reopen", "2k", 1, ""), 1000),
    Again(Work("local directory: the same", "reopen", "2k", 1000, "opens"), Work("", "reopen", "2k", 1, ""), 1000,
          local=True),
]
DELAYED_WORKS = [
    Work("write 8 MiB in sequence", "write", "out/big", 8, "MiB"),
    Work("read 8 MiB in sequence", "read", "big", 8, "MiB"),
    Work(RANDOM.title, "random", "big", 50, "reads"),
    Work(CREATE.title, "create", "out", 20, "files"),
    Work(STAT.title, "stat", "50", 50, "entries"),
]

FTP_SERVER = """
import logging, sys
from pyftpdlib import authorizers, handlers, servers
logging.basicConfig(level=logging.ERROR)
handlers.FTPHandler.authorizer = authorizers.DummyAuthorizer()
handlers.FTPHandler.authorizer.add_anonymous(sys.argv[1])
server = servers.FTPServer(("127.0.0.1", 0), handlers.FTPHandler)
print("listening on 127.0.0.1:%d" % server.address[1], flush=True)
server.serve_forever()
"""


def run(*command, **options):
    return subprocess.run(map(str, command), check=True, text=True, capture_output=True, **options).stdout


@contextlib.contextmanager
def running(*command):
    with subprocess.Popen(list(map(str, command)), stdout=subprocess.PIPE, text=True) as process:
        try:
            yield process
        finally:
            process.terminate()


class Bench:
    def __init__(self, programs, rounds, stack):
        self.programs, self.rounds, self.stack = programs, rounds, stack
        self.dir = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="zbue-bench-")))
        run("mount", "-t", "tmpfs", "bench", self.dir)
        stack.callback(run, "umount", "--lazy", self.dir)
        self.data, self.mount_dir = self.dir / "data", self.dir / "mount"
        self.peak_kib = {}

        self.mount_dir.mkdir()
        for count in 50, 1000, 100000:
            (self.data / str(count)).mkdir(parents=True)
            for index in range(count):
                (self.data / str(count) / f"{index:06}").touch()
        (self.data / "big").write_bytes(os.urandom(128 << 20))
        (self.data / "4m").write_bytes(os.urandom(4 << 20))
        (self.data / "2k").write_bytes(os.urandom(2 << 10))

    def serve(self, *command):
        """Starts a server and answers its port."""
        return int(self.stack.enter_context(running(*command)).stdout.readline().rpartition(":")[2])

    def serve_zbp(self, *options):
        return self.serve(self.programs / "zbsd-standin", "--root", self.data, "--port", 0, "--user", "u",
                          "--password", "p", *options)

    @contextlib.contextmanager
    def mounted(self, url, programs=None):
        """Without a URL it is the yardstick that mounts. `programs` may hold another build of zbue."""
        shutil.rmtree(self.data / "out", ignore_errors=True)
        (self.data / "out").mkdir()
        writable = [] if str(url).endswith(".zip") else ["-r", "options=rw"]
        zbue = [(programs or self.programs) / "zbue", "-q", "-l", "err", "-u", url, "-m", self.mount_dir, *writable]
        with running(*(zbue if url else [self.programs / "zbue-yardstick", self.data, self.mount_dir])) as process:
            deadline = time.monotonic() + START_DEADLINE
            while not self.mount_dir.is_mount():
                if process.poll() is not None or time.monotonic() > deadline:
                    sys.exit(f"cannot mount {url}")
                time.sleep(0.005)
            yield
            peak = int(re.search(r"VmHWM:\s*(\d+)", Path(f"/proc/{process.pid}/status").read_text())[1])
            self.peak_kib[url] = max(peak, self.peak_kib.get(url, 0))

    def rate(self, work):
        return work.count / float(run(self.programs / "zbue-workload", work.verb, self.mount_dir / work.path, work.count))

    def rate_again(self, again, url, programs):
        with self.mounted(url, programs):
            self.rate(again.before)
            return self.rate(again.work)

    def requests_again(self, again, relay, programs):
        """The requests and the reads for each open."""
        with self.mounted(zbp_url(relay.port), programs):
            self.rate(again.before)
            requests, reads = relay.requests, relay.reads
            self.rate(again.work)
            return (relay.requests - requests) / again.opens, (relay.reads - reads) / again.opens

    def medians(self, work, urls):
        rates = [[] for _ in urls]
        for _ in range(self.rounds):
            for url, measured in zip(urls, rates):
                with self.mounted(url):
                    measured.append(self.rate(work))
        return [statistics.median(measured) for measured in rates]

    def rate_and_requests(self, work, relay):
        """The rate through the relay, and the requests for each unit of the work."""
        with self.mounted(zbp_url(relay.port)):
            before = relay.requests
            return self.rate(work), (relay.requests - before) / work.count


def zbp_url(port, scheme="zbp"):
    return f"{scheme}://u:p@127.0.0.1:{port}/"


def row(*cells):
    print("|", " | ".join(cells), "|", flush=True)


def heading(*cells):
    print()
    row(*cells)
    row(*["---"] * len(cells))


def per_second(rate, work):
    return f"{rate:,.{0 if rate >= 100 else 1}f} {work.unit}/s"


def compare_with_yardstick(bench, port):
    urls = [bench.data, zbp_url(port)]
    heading("work", "yardstick", "local directory", "zbp on loopback", "zbp requests")
    with Relay(port, delay=0) as relay:
        for work in WORKS:
            bare, *rates = bench.medians(work, [None, *urls])
            requests = bench.rate_and_requests(work, relay)[1]
            row(work.title, per_second(bare, work), *(f"{rate:,.0f} ({rate / bare:.2f})" for rate in rates),
                f"{requests:.2f} each")
    row("peak resident memory", *(f"{bench.peak_kib[url] / 1024:.1f} MiB" for url in [None, *urls]), "")

    heading("time for each entry", "local directory", "zbp on loopback")
    for work in SHORT_LIST, LONG_LIST:
        row(work.title, *(f"{1e6 / rate:.1f} us" for rate in bench.medians(work, urls)))


def read_other_volumes(bench):
    key, certificate, archive = (bench.dir / name for name in ("key.pem", "cert.pem", "big.zip"))
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=bench", "-keyout", key, "-out", certificate)
    run("zip", "-1", archive, "big", cwd=bench.data)
    urls = {
        "zbps": zbp_url(bench.serve_zbp("--tls-cert", certificate, "--tls-key", key), "zbps"),
        "FTP": f"ftp://127.0.0.1:{bench.serve(sys.executable, '-c', FTP_SERVER, bench.data)}/",
        "zip": archive,
    }
    heading("work", *urls)
    row(READ.title, *(per_second(rate, READ) for rate in bench.medians(READ, urls.values())))


def builds_of(before):
    """With `before`, the programs of another build, its zbue takes turns with this one."""
    return {"before": before, "now": None} if before else {"now": None}


def medians_by_build(bench, builds, measure):
    """The median of `measure(programs)` for each build, the builds taking turns in every round."""
    rates = {name: [] for name in builds}
    for _ in range(bench.rounds):
        for name, programs in builds.items():
            rates[name].append(measure(programs))
    return [statistics.median(rates[name]) for name in builds]


def work_again(bench, port, before):
    builds = builds_of(before)
    heading("again, on the same mount", *builds, *(f"requests, reads {name}" for name in builds))
    with Relay(port, delay=0) as relay:
        for again in AGAIN_WORKS:
            url = bench.data if again.local else zbp_url(port)
            rates = medians_by_build(bench, builds, lambda programs: bench.rate_again(again, url, programs))
            counts = [] if again.local else [bench.requests_again(again, relay, programs) for programs in builds.values()]
            row(again.work.title, *(per_second(rate, again.work) for rate in rates),
                *(f"{requests:.2f}, {reads:.2f}" for requests, reads in counts), *([""] * (len(builds) - len(counts))))


def zbp_before_and_now(bench, port, before):
    """The zbp rows once more, taking turns with another build."""
    builds = builds_of(before)
    heading("zbp on loopback", *builds)
    url = zbp_url(port)

    def measure(work, programs):
        with bench.mounted(url, programs):
            return bench.rate(work)

    for work in WORKS:
        rates = medians_by_build(bench, builds, lambda programs: measure(work, programs))
        row(work.title, *(per_second(rate, work) for rate in rates))


def work_behind_delay(bench, port):
    heading(f"zbp, {ROUND_TRIP_DELAY * 1000:.0f} ms round trip, one run", "rate", "requests")
    with Relay(port, ROUND_TRIP_DELAY) as relay:
        for work in DELAYED_WORKS:
            rate, requests = bench.rate_and_requests(work, relay)
            row(work.title, per_second(rate, work), f"{requests:.2f} each")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("programs", type=Path)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--before", type=Path, help="the programs of another build, to compare with")
    arguments = parser.parse_args()

    with contextlib.ExitStack() as stack:
        bench = Bench(arguments.programs.resolve(), arguments.rounds, stack)
        port = bench.serve_zbp()
        print(f"Medians of {arguments.rounds} rounds on {os.cpu_count()} cores; in brackets, the share of the yardstick's rate.")
        compare_with_yardstick(bench, port)
        before = arguments.before and arguments.before.resolve()
        work_again(bench, port, before)
        if before:
            zbp_before_and_now(bench, port, before)
        read_other_volumes(bench)
        work_behind_delay(bench, port)


if __name__ == "__main__":
    main()
