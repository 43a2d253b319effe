#!/usr/bin/env python3
"""Soak of `sidelane serve`: the page's own commands under hostile traffic.

Starts a real server on 127.0.0.1 with a home folder of its own, then for
the given time runs side by side:
  - the page: diff_text on generated files, fetch_range and list_folder,
    with the token, over one kept-alive connection, one after another;
  - strangers without the token: commands refused for the missing token,
    heads sent a byte at a time, endless headers, oversized bodies, and
    bodies of no stated length.
Every hostile kind holds a bounded number of connections at once. Prints
requests served, the page's errors, its latency (p50/p99) and the server's
peak memory (VmHWM).

    python3 bench/serve_soak.py [--seconds 300] [--binary build/src/sidelane]
"""

import argparse
import http.client
import json
import os
import random
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
SLOW_HEADS = 48          # connections trickling their head at once
FLOODS = 4               # connections sending endless headers at once
BODY_SENDERS = 4         # connections sending oversized bodies at once
NO_TOKEN_CLIENTS = 2     # clients sending commands without the token
PAGE_TIMEOUT = 10.0      # seconds before a page request counts as failed


def generate_files(root, rng):
    """Two versions of a few text files, and a folder of small files."""
    pairs = []
    for n in range(3):
        lines = [f"line {i} {rng.randrange(10**6)} of file {n}\n" for i in range(20000)]
        left = os.path.join(root, f"left{n}.txt")
        right = os.path.join(root, f"right{n}.txt")
        with open(left, "w") as f:
            f.writelines(lines)
        for _ in range(200):
            lines[rng.randrange(len(lines))] = f"changed {rng.randrange(10**6)}\n"
        with open(right, "w") as f:
            f.writelines(lines)
        pairs.append((left, right))
    folder = os.path.join(root, "folder")
    os.mkdir(folder)
    for i in range(300):
        with open(os.path.join(folder, f"entry{i:03}.txt"), "w") as f:
            f.write(f"{i}\n")
    return pairs, folder


def start_server(binary, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_STATE_HOME=home + "/.state", XDG_RUNTIME_DIR=home)
    proc = subprocess.Popen([binary, "serve", "--port", "0"], stdout=subprocess.PIPE, env=env)
    line = proc.stdout.readline().decode()
    m = re.match(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})", line)
    if not m:
        proc.kill()
        sys.exit(f"serve did not start: {line!r}")
    return proc, int(m.group(1)), m.group(2)


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.values = {}

    def add(self, name, n=1):
        with self.lock:
            self.values[name] = self.values.get(name, 0) + n


def connect(port, timeout=5.0):
    s = socket.create_connection((LOOPBACK, port), timeout=timeout)
    return s


def page(port, token, pairs, folder, until, latencies, errors, counters):
    """The page's commands, one after another on a kept-alive connection."""
    conn = http.client.HTTPConnection(LOOPBACK, port, timeout=PAGE_TIMEOUT)
    headers = {"X-Sidelane-Token": token, "Content-Type": "application/json",
               "Origin": f"http://{LOOPBACK}:{port}"}
    rng = random.Random(1)
    while time.monotonic() < until:
        left, right = rng.choice(pairs)
        name, args = rng.choice([
            ("diff_text", {"args": {"left_path": left, "right_path": right}}),
            ("fetch_range", {"args": {"path": left, "start_line": rng.randrange(19000), "count": 200}}),
            ("list_folder", {"path": folder}),
        ])
        started = time.monotonic()
        try:
            conn.request("POST", f"/ipc/{name}", body=json.dumps(args), headers=headers)
            reply = conn.getresponse()
            body = reply.read()
            if reply.status != 200:
                errors.append(f"{name}: {reply.status} {body[:200]!r}")
            if reply.getheader("Connection", "").lower() == "close":
                conn.close()
        except (OSError, http.client.HTTPException) as e:
            errors.append(f"{name}: {e!r}")
            conn.close()
            conn = http.client.HTTPConnection(LOOPBACK, port, timeout=PAGE_TIMEOUT)
        latencies.append(time.monotonic() - started)
        counters.add("page")
        time.sleep(0.05)
    conn.close()


def no_token(port, until, counters):
    """Commands without the token: each must be refused."""
    while time.monotonic() < until:
        try:
            conn = http.client.HTTPConnection(LOOPBACK, port, timeout=5)
            conn.request("POST", "/ipc/list_folder", body='{"path":"/"}',
                         headers={"Content-Type": "application/json"})
            status = conn.getresponse().status
            counters.add("refused" if status == 403 else "no-token answered " + str(status))
            conn.close()
        except (OSError, http.client.HTTPException):
            counters.add("hostile cut off")
        time.sleep(0.01)


def hostile(port, until, counters, holding, head, more, pause):
    """Keeps `holding` connections that send `head`, then `more` every
    `pause` seconds, replacing each one the server answers or closes."""
    held = []
    try:
        while time.monotonic() < until:
            while len(held) < holding:
                try:
                    s = connect(port)
                    s.setblocking(False)
                    s.send(head)
                    held.append(s)
                    counters.add("hostile connections")
                except OSError:
                    counters.add("hostile cut off")
                    break
            for s in list(held):
                try:
                    if s.recv(65536, socket.MSG_PEEK) is not None:
                        raise ConnectionError  # answered or closed
                except BlockingIOError:
                    try:
                        if more:
                            s.send(more)
                        continue
                    except BlockingIOError:
                        continue
                    except OSError:
                        pass
                except OSError:
                    pass
                counters.add("hostile cut off")
                held.remove(s)
                s.close()
            time.sleep(pause)
    finally:
        for s in held:
            s.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(__file__), "..", "build", "src", "sidelane"))
    opts = parser.parse_args()
    if not 1 <= opts.seconds <= 3600:
        sys.exit("--seconds must be between 1 and 3600")

    with tempfile.TemporaryDirectory(prefix="sidelane-soak-") as root:
        home = os.path.join(root, "home")
        os.mkdir(home)
        pairs, folder = generate_files(root, random.Random(7))
        proc, port, token = start_server(os.path.abspath(opts.binary), home)
        host = f"{LOOPBACK}:{port}".encode()
        counters = Counters()
        latencies, errors = [], []
        rss_start = memory_kb(proc.pid, "VmRSS")
        until = time.monotonic() + opts.seconds
        big = b"b" * 65536
        jobs = [
            threading.Thread(target=page, args=(port, token, pairs, folder, until, latencies, errors, counters)),
            # a head a byte at a time: the same byte again every half second
            threading.Thread(target=hostile, args=(port, until, counters, SLOW_HEADS,
                                                   b"GET / HTTP/1.1\r\nX", b"x", 0.5)),
            threading.Thread(target=hostile, args=(port, until, counters, FLOODS,
                                                   b"GET / HTTP/1.1\r\nHost: " + host + b"\r\n",
                                                   b"X-Fill: " + b"h" * 4000 + b"\r\n", 0.001)),
            threading.Thread(target=hostile, args=(port, until, counters, BODY_SENDERS,
                                                   b"POST /ipc/diff_text HTTP/1.1\r\nHost: " + host +
                                                   b"\r\nContent-Length: 1000000000\r\n\r\n", big, 0.001)),
            threading.Thread(target=hostile, args=(port, until, counters, BODY_SENDERS,
                                                   b"POST /upload HTTP/1.1\r\nHost: " + host + b"\r\n\r\n",
                                                   big, 0.001)),
        ]
        jobs += [threading.Thread(target=no_token, args=(port, until, counters)) for _ in range(NO_TOKEN_CLIENTS)]
        for job in jobs:
            job.start()
        peak_rss = rss_start
        while any(job.is_alive() for job in jobs):
            peak_rss = max(peak_rss, memory_kb(proc.pid, "VmRSS"))
            time.sleep(1)
        for job in jobs:
            job.join()
        hwm = memory_kb(proc.pid, "VmHWM")
        rss_end = memory_kb(proc.pid, "VmRSS")
        proc.send_signal(signal.SIGTERM)
        exit_code = proc.wait(timeout=30)

    served = counters.values.get("page", 0) + counters.values.get("refused", 0)
    ordered = sorted(latencies)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))] if ordered else float("nan")
    print(f"duration            {opts.seconds:.0f} s")
    print(f"page requests       {counters.values.get('page', 0)} ({len(errors)} failed)")
    print(f"refused no-token    {counters.values.get('refused', 0)}")
    print(f"requests served     {served}")
    print(f"hostile connections {counters.values.get('hostile connections', 0)} opened, "
          f"{counters.values.get('hostile cut off', 0)} cut off by the server")
    for name, n in sorted(counters.values.items()):
        if name.startswith("no-token answered"):
            print(f"unexpected          {name}: {n}")
    if latencies:
        print(f"page latency        p50 {statistics.median(latencies) * 1000:.1f} ms, p99 {p99 * 1000:.1f} ms, "
              f"max {ordered[-1] * 1000:.1f} ms")
    print(f"memory              VmRSS {rss_start} kB at start, {peak_rss} kB sampled peak, "
          f"{rss_end} kB at end; VmHWM {hwm} kB")
    print(f"serve exit code     {exit_code}")
    for e in errors[:10]:
        print("error:", e)
    return 0 if not errors and p99 < 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
