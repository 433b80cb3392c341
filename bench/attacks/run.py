#!/usr/bin/env python3
"""The upload service under hostile clients: memory and a well-behaved client's latency.

    bench/attacks/run.py BUILD_DIR [--seconds 15]

Starts BUILD_DIR/bin/http_bench_server --standin (the service with an engine function in the
process, so that only the service is measured) and plays each probe against it for SECONDS, while
a well-behaved client asks GET "/" and posts a small picture to POST "/ocr" on fresh connections,
five times a second. The reference is the same client against the same server with no probe,
measured first in the same run. For each probe it prints the server's resident memory (before,
peak, and the peak's growth over the reference) and the client's latency (median, 99th
percentile, worst, failures), and the worst latency as a ratio of the reference's worst.

Probes:
  request-line   one connection sends a request line without a line feed, as fast as it can
  headers        one connection sends header lines without end
  body-refused   a POST declaring 200 MiB is refused; the client sends the 200 MiB anyway, with a
                 request hidden at its start
  body-drained   a POST of 60 MiB over the form's limit (drained by the service, then refused)
  slow-64        64 clients send one byte of a request every 3 s
  idle-2000      2,000 connections opened and left idle
"""

import argparse
import os
import resource
import socket
import statistics
import subprocess
import sys
import threading
import time

HOST = "127.0.0.1"


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Sampler(threading.Thread):
    """Peak resident memory of a process, sampled every 20 ms."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.stop = pid, rss_kib(pid), threading.Event()

    def run(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, rss_kib(self.pid))
            time.sleep(0.02)


def request(port, raw, timeout=5.0):
    """One request on a fresh connection; the answer's first line, or None."""
    try:
        with socket.create_connection((HOST, port), timeout=timeout) as s:
            s.sendall(raw)
            data = b""
            while b"\r\n\r\n" not in data or not data.rstrip().endswith(b"}"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
            return data.split(b"\r\n", 1)[0] if data else None
    except OSError:
        return None


GET_HOME = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
FORM = b"b64=iVBORw0KGgo%3D&lang=en-US"
POST_OCR = (
    b"POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    b"Content-Length: " + str(len(FORM)).encode() + b"\r\n\r\n" + FORM
)


def well_behaved(port, seconds):
    """Latencies in ms of GET / and POST /ocr, alternating, five a second; failures counted."""
    times, failures = [], 0
    end = time.monotonic() + seconds
    i = 0
    while time.monotonic() < end:
        raw = GET_HOME if i % 2 == 0 else POST_OCR
        t0 = time.monotonic()
        status = request(port, raw)
        took = (time.monotonic() - t0) * 1000
        if status is None or b" 200 " not in status:
            failures += 1
        else:
            times.append(took)
        i += 1
        time.sleep(max(0.0, 0.2 - took / 1000))
    return times, failures


def flood(port, head, filler, total, stop):
    """Sends head, then filler repeatedly up to `total` bytes, until the server stops taking it."""
    try:
        s = socket.create_connection((HOST, port))
        s.sendall(head)
        sent = 0
        while sent < total and not stop.is_set():
            s.sendall(filler)
            sent += len(filler)
        stop.wait()
        s.close()
    except OSError:
        pass


def probe_request_line(port, stop):
    flood(port, b"GET /", b"a" * 65536, 300 << 20, stop)


def probe_headers(port, stop):
    line = b"X-Filler: " + b"b" * 1000 + b"\r\n"
    flood(port, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", line * 64, 300 << 20, stop)


def probe_body_refused(port, stop):
    head = (
        b"POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 209715200\r\n\r\n"
    )
    hidden = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /"
    try:
        s = socket.create_connection((HOST, port))
        s.sendall(head)
        s.settimeout(2)
        try:
            s.recv(4096)  # the refusal
        except OSError:
            pass
        s.sendall(hidden)
        chunk = b"x" * 65536
        for _ in range((200 << 20) // len(chunk)):
            if stop.is_set():
                break
            s.sendall(chunk)
        stop.wait()
        s.close()
    except OSError:
        pass


def probe_body_drained(port, stop):
    size = 60 << 20
    head = (
        b"POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + str(size).encode() + b"\r\n\r\n"
    )
    flood(port, head, b"b" * 65536, size, stop)


def probe_slow(port, stop, clients=64, every=3.0):
    text = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"s" * 4096
    socks = []
    for _ in range(clients):
        try:
            socks.append(socket.create_connection((HOST, port)))
        except OSError:
            pass
    i = 0
    while not stop.wait(every):
        for s in list(socks):
            try:
                s.send(text[i % len(text):i % len(text) + 1])
            except OSError:
                socks.remove(s)
        i += 1
    for s in socks:
        s.close()


def probe_idle(port, stop, clients=2000):
    socks = []
    for _ in range(clients):
        try:
            socks.append(socket.create_connection((HOST, port), timeout=2))
        except OSError:
            pass
    print(f"    ({len(socks)} idle connections opened)", flush=True)
    stop.wait()
    for s in socks:
        s.close()


PROBES = {
    "request-line": probe_request_line,
    "headers": probe_headers,
    "body-refused": probe_body_refused,
    "body-drained": probe_body_drained,
    "slow-64": probe_slow,
    "idle-2000": probe_idle,
}


def summary(times, failures):
    if not times:
        return f"no answers, {failures} failures", 0.0
    times = sorted(times)
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    text = (f"median {statistics.median(times):7.2f} ms  p99 {p99:7.2f} ms  "
            f"worst {times[-1]:7.2f} ms  ({len(times)} answered, {failures} failed)")
    return text, times[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--only", nargs="*", default=list(PROBES))
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 65536), hard))

    server = subprocess.Popen([os.path.join(args.build, "bin", "http_bench_server"), "--standin"],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        for _ in range(20):  # warm-up
            request(port, POST_OCR)
        base_rss = rss_kib(server.pid)
        sampler = Sampler(server.pid)
        sampler.start()
        text, ref_worst = summary(*well_behaved(port, args.seconds))
        sampler.stop.set()
        print(f"reference (no probe): rss {base_rss / 1024:6.1f} MiB  peak "
              f"{sampler.peak / 1024:6.1f} MiB\n    client: {text}", flush=True)
        for name in args.only:
            stop = threading.Event()
            before = rss_kib(server.pid)
            sampler = Sampler(server.pid)
            sampler.start()
            attacker = threading.Thread(target=PROBES[name], args=(port, stop), daemon=True)
            attacker.start()
            time.sleep(1)  # let the probe get going
            times, failures = well_behaved(port, args.seconds)
            stop.set()
            attacker.join(10)
            sampler.stop.set()
            sampler.join()
            text, worst = summary(times, failures)
            ratio = worst / ref_worst if ref_worst else float("inf")
            print(f"{name:13s} rss before {before / 1024:6.1f} MiB  peak {sampler.peak / 1024:6.1f} "
                  f"MiB  (+{(sampler.peak - base_rss) / 1024:5.1f} MiB over the reference)\n"
                  f"    client: {text}  worst/reference {ratio:5.1f}", flush=True)
            time.sleep(1)
        alive = request(port, GET_HOME)
        print(f"after all probes: GET / -> {alive.decode() if alive else 'no answer'}; rss "
              f"{rss_kib(server.pid) / 1024:.1f} MiB")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
