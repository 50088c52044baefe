#!/usr/bin/env python3
"""Reliability and load of `kalimba account-server` on loopback (not run in CI).

  crash  kill -9 of the server during 100 registrations: afterwards PRAGMA integrity_check is ok
         and every account whose registration was answered 200 signs in.
  load   50 clients, 2000 sign-ins, every 10th with a wrong password: no error but those, the
         server's peak memory, and the median and 99th-percentile latency.
  abuse  what an attacker tries: the server's peak memory under a 1000 MB chunked body; the time
         to answer another address with 500 idle connections and 8 one-byte-a-second ones open;
         sign-ins lost with 64 clients at once (384 in all); mails after 1000 reset requests from
         one address; the client's peak memory against a server that sends a 1 GB answer.

Usage: bench/account_server.py [crash|load|abuse|both] [--kalimba build/default/bin/kalimba]
The server runs with its default (interactive) password hashes and four request threads.
"""
import argparse
import http.client
import json
import os
import signal
import socket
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


def connect_from(port, source, timeout=30):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    sock.bind((source, 0))
    sock.connect(("127.0.0.1", port))
    return sock


def status_of(sock):
    answer = b""
    while b"\r\n" not in answer:
        piece = sock.recv(4096)
        if not piece:
            break
        answer += piece
    return int(answer[9:12]) if answer.startswith(b"HTTP/1.1 ") else 0


def abuse(kalimba):
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        proc, port = start_server(kalimba, os.path.join(folder, "accounts.db"))
        base = peak_memory_kib(proc.pid)

        # A chunked body of 1000 MB, sent until the server stops taking it.
        sock = connect_from(port, "127.0.0.1")
        sock.sendall(b"POST /v1/sessions HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"100000\r\n" + b"a" * 0x100000 + b"\r\n"
        sent, begin = 0, time.perf_counter()
        try:
            for _ in range(1000):
                sock.sendall(chunk)
                sent += 1
        except OSError:
            pass
        status = status_of(sock) if sent < 1000 else 0
        took = time.perf_counter() - begin
        sock.close()
        peak = peak_memory_kib(proc.pid)
        print(f"abuse: chunked 1000 MB: answered {status} after {sent} MB sent, {took:.2f} s; "
              f"server peak {base / 1024:.0f} -> {peak / 1024:.0f} MiB")
        ok = ok and status == 413 and peak < base + 64 * 1024

        # 500 idle connections (from 20 addresses) and 8 sending a byte a second.
        idle = []
        for i in range(500):
            s = connect_from(port, f"127.0.1.{1 + i // 25}")
            s.sendall(b"GET /v1/me HTTP/1.1\r\n")
            idle.append(s)
        slow = [connect_from(port, "127.0.3.1") for _ in range(8)]
        stop = threading.Event()

        def drip():
            while not stop.is_set():
                for s in slow:
                    try:
                        s.send(b"X")
                    except OSError:
                        pass
                stop.wait(1)

        dripper = threading.Thread(target=drip)
        dripper.start()
        time.sleep(1)
        begin = time.perf_counter()
        other = connect_from(port, "127.0.2.1")
        other.sendall(b"GET /v1/me HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        status = status_of(other)
        took = time.perf_counter() - begin
        other.close()
        stop.set()
        dripper.join()
        for s in idle + slow:
            s.close()
        print(f"abuse: 500 idle + 8 slow connections: another address answered {status} in "
              f"{took * 1000:.0f} ms")
        ok = ok and status == 401 and took < 1

        # 64 clients at once, 6 sign-ins each.
        for c in range(64):
            assert call(port, "/v1/users", {"email": f"b{c}@example.org", "password": f"pw-{c}-secret"})[0] == 200
        lost, lock = {}, threading.Lock()

        def signer(c):
            for _ in range(6):
                try:
                    status, _ = call(port, "/v1/sessions", {"email": f"b{c}@example.org", "password": f"pw-{c}-secret"})
                    key = status
                except (OSError, http.client.HTTPException) as e:
                    key = type(e).__name__
                with lock:
                    lost[key] = lost.get(key, 0) + 1

        threads = [threading.Thread(target=signer, args=(c,)) for c in range(64)]
        begin = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print(f"abuse: 64 clients x 6 sign-ins in {time.perf_counter() - begin:.1f} s: {lost}")
        ok = ok and lost == {200: 384}

        # 1000 reset requests for one address.
        outbox = os.path.join(folder, "outbox")
        before = len(os.listdir(outbox)) if os.path.isdir(outbox) else 0
        answers = {}
        for _ in range(1000):
            status, _ = call(port, "/v1/password-resets", {"email": "b0@example.org"})
            answers[status] = answers.get(status, 0) + 1
        mails = len(os.listdir(outbox)) - before
        print(f"abuse: 1000 reset requests: answers {answers}, {mails} mails")
        ok = ok and mails <= 3
        proc.terminate()
        proc.wait()

    # A hostile server: 200 and a 1 GB body, chunked.
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    hostile_port = listener.getsockname()[1]

    def hostile():
        conn, _ = listener.accept()
        conn.recv(65536)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"100000\r\n" + b" " * 0x100000 + b"\r\n"
        try:
            for _ in range(1024):
                conn.sendall(chunk)
        except OSError:
            pass
        conn.close()

    server = threading.Thread(target=hostile)
    server.start()
    with tempfile.TemporaryDirectory() as data:
        run = subprocess.run(["/usr/bin/time", "-v", kalimba, "account", "--server",
                              f"http://127.0.0.1:{hostile_port}", "login", "a@example.org",
                              "--data-dir", data], input="secret1\n", capture_output=True, text=True)
    server.join()
    listener.close()
    peak = next(int(line.split()[-1]) for line in run.stderr.splitlines() if "Maximum resident" in line)
    result = run.stderr.splitlines()[0] if run.stderr else ""
    print(f"abuse: client against a 1 GB answer: exit {run.returncode} ({result}), peak {peak / 1024:.0f} MiB")
    ok = ok and peak < 256 * 1024
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", nargs="?", default="both", choices=["crash", "load", "abuse", "both"])
    parser.add_argument("--kalimba", default=os.path.join(ROOT, "build/default/bin/kalimba"))
    args = parser.parse_args()
    ok = True
    if args.what in ("crash", "both"):
        ok = crash(args.kalimba) and ok
    if args.what in ("load", "both"):
        ok = load(args.kalimba) and ok
    if args.what == "abuse":
        ok = abuse(args.kalimba) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
