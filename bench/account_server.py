#!/usr/bin/env python3
"""Reliability and load of `kalimba account-server` on loopback (not run in CI).

  crash  kill -9 of the server during 100 registrations: afterwards PRAGMA integrity_check is ok
         and every account whose registration was answered 200 signs in.
  load   50 clients, 2000 sign-ins, every 10th with a wrong password: no error but those, the
         server's peak memory, and the median and 99th-percentile latency.

Usage: bench/account_server.py [crash|load|both] [--kalimba build/default/bin/kalimba]
The server runs with its default (interactive) password hashes and four request threads.
"""
import argparse
import http.client
import json
import os
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_server(kalimba, db):
    proc = subprocess.Popen([kalimba, "account-server", "--listen", "127.0.0.1:0", "--db", db],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline().strip()
    if not line.startswith("listening on http://127.0.0.1:"):
        proc.kill()
        sys.exit("account-server did not start: " + line)
    return proc, int(line.rsplit(":", 1)[1])


def call(port, path, body, timeout=60):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
        res = conn.getresponse()
        return res.status, json.loads(res.read() or b"{}")
    finally:
        conn.close()


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def crash(kalimba):
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "accounts.db")
        proc, port = start_server(kalimba, db)
        answered, lock = [], threading.Lock()
        started = threading.Semaphore(0)

        def register(i):
            try:
                status, _ = call(port, "/v1/users", {"email": f"c{i}@example.org", "password": f"pw-{i}-secret"})
            except (OSError, http.client.HTTPException):
                return
            if status == 200:
                with lock:
                    answered.append(i)

        threads = []
        for i in range(100):
            t = threading.Thread(target=register, args=(i,))
            t.start()
            threads.append(t)
            # Eight at a time in flight; the kill lands in the middle of the run.
            if i >= 8:
                threads[i - 8].join()
            if i == 60:
                os.kill(proc.pid, signal.SIGKILL)
        for t in threads:
            t.join()
        proc.wait()
        check = sqlite3.connect(db).execute("PRAGMA integrity_check").fetchone()[0]
        proc, port = start_server(kalimba, db)
        failed = [i for i in answered
                  if call(port, "/v1/sessions", {"email": f"c{i}@example.org", "password": f"pw-{i}-secret"})[0] != 200]
        proc.terminate()
        proc.wait()
        print(f"crash: {len(answered)} of 100 registrations answered 200 before kill -9; "
              f"integrity_check {check}; {len(answered) - len(failed)} of them sign in afterwards")
        return check == "ok" and not failed


def load(kalimba, clients=50, total=2000):
    with tempfile.TemporaryDirectory() as folder:
        proc, port = start_server(kalimba, os.path.join(folder, "accounts.db"))
        for c in range(clients):
            assert call(port, "/v1/users", {"email": f"l{c}@example.org", "password": f"pw-{c}-secret"})[0] == 200
        latencies, outcomes, lock = [], {}, threading.Lock()
        per_client = total // clients

        def client(c):
            for n in range(per_client):
                wrong = n % 10 == 9
                body = {"email": f"l{c}@example.org", "password": "wrong-one" if wrong else f"pw-{c}-secret"}
                start = time.perf_counter()
                try:
                    status, answer = call(port, "/v1/sessions", body)
                    code = answer.get("error", {}).get("code", 0)
                except (OSError, http.client.HTTPException) as e:
                    status, code = 0, type(e).__name__
                took = time.perf_counter() - start
                with lock:
                    latencies.append(took)
                    key = ("wrong" if wrong else "right", status, code)
                    outcomes[key] = outcomes.get(key, 0) + 1

        begin = time.perf_counter()
        threads = [threading.Thread(target=client, args=(c,)) for c in range(clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.perf_counter() - begin
        peak = peak_memory_kib(proc.pid)
        proc.terminate()
        proc.wait()
        latencies.sort()
        p99 = latencies[int(len(latencies) * 0.99) - 1]
        print(f"load: {clients} clients, {len(latencies)} sign-ins in {wall:.1f} s; outcomes {outcomes}")
        print(f"load: latency median {statistics.median(latencies) * 1000:.0f} ms, "
              f"p99 {p99 * 1000:.0f} ms; server peak memory {peak / 1024:.0f} MiB")
        expected = {("right", 200, 0): total - total // 10, ("wrong", 401, 12): total // 10}
        return outcomes == expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", nargs="?", default="both", choices=["crash", "load", "both"])
    parser.add_argument("--kalimba", default=os.path.join(ROOT, "build/default/bin/kalimba"))
    args = parser.parse_args()
    ok = True
    if args.what in ("crash", "both"):
        ok = crash(args.kalimba) and ok
    if args.what in ("load", "both"):
        ok = load(args.kalimba) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
