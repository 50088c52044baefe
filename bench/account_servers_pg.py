#!/usr/bin/env python3
"""`kalimba account-server` on PostgreSQL, one server and two, on loopback (not run in CI).

  signins  sign-ins per second with one server and with two on one database, each server pinned
           to its own two cores (taskset), interactive password hashes, 4 request threads each.
  songs    song puts and gets per second and their p99 at 64 clients over two servers; each
           server's peak memory.
  kill     kill -9 of one of two servers during a burst of puts: every put answered 200 is in the
           database afterwards at its revision.
  restart  a fast restart of PostgreSQL under load: the requests that fail are those in flight,
           and the servers answer again without being restarted.

Usage: bench/account_servers_pg.py [signins|songs|kill|restart|all] [--kalimba build/default/bin/kalimba]
       [--first-core N]
The PostgreSQL 15 server is made with initdb in a temporary folder (as the postgres user when run
as root), listens on a free port of 127.0.0.1 and keeps fsync on.
"""
import argparse
import http.client
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PG_BIN = "/usr/lib/postgresql/15/bin"
SONG = open(os.path.join(ROOT, "content/songs/frere_jacques.json")).read()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Postgres:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kalimba-pg-")
        self.data = os.path.join(self.folder, "data")
        self.port = free_port()
        self.prefix = []
        if os.geteuid() == 0:
            user = pwd.getpwnam("postgres")
            os.chown(self.folder, user.pw_uid, user.pw_gid)
            self.prefix = ["runuser", "-u", "postgres", "--"]
        self.run("initdb", "-D", self.data, "-A", "trust", "-U", "kalimba", "-E", "UTF8")
        self.start()
        self.databases = 0

    def run(self, tool, *args):
        subprocess.run(self.prefix + [os.path.join(PG_BIN, tool), *args], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self):
        self.run("pg_ctl", "-D", self.data, "-l", os.path.join(self.folder, "log"), "-w", "-o",
                 f"-h 127.0.0.1 -p {self.port} -c unix_socket_directories='' -c max_connections=300",
                 "start")

    def restart(self):
        self.run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "restart")

    def new_database(self):
        self.databases += 1
        name = f"bench_{self.databases}"
        subprocess.run([os.path.join(PG_BIN, "psql"), "-q", "-h", "127.0.0.1", "-p", str(self.port),
                        "-U", "kalimba", "-d", "postgres", "-c", f"CREATE DATABASE {name}"], check=True)
        return f"postgresql://kalimba@127.0.0.1:{self.port}/{name}"

    def query(self, url, sql):
        out = subprocess.run([os.path.join(PG_BIN, "psql"), "-At", url, "-c", sql], check=True,
                             capture_output=True, text=True).stdout
        return [line.split("|") for line in out.splitlines() if line]

    def close(self):
        self.run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop")
        shutil.rmtree(self.folder, ignore_errors=True)


STARTED = []


class Server:
    def __init__(self, kalimba, db, cores, folder):
        self.proc = subprocess.Popen(
            ["taskset", "-c", cores, kalimba, "--data-dir", folder, "account-server",
             "--listen", "127.0.0.1:0", "--db", db, "--outbox", os.path.join(folder, "outbox")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on http://127.0.0.1:"):
            self.proc.kill()
            sys.exit("account-server did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1])
        STARTED.append(self.proc)

    def peak_mib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


# The first server's first core (--first-core); each server takes the next two.
FIRST_CORE = 0


def servers(kalimba, db, folder, tag, count):
    """`count` servers on `db`, the first on cores FIRST_CORE and the one after, the next on the
    two after those."""
    return [Server(kalimba, db, f"{FIRST_CORE + 2 * i}-{FIRST_CORE + 2 * i + 1}",
                   os.path.join(folder, f"{tag}{i}"))
            for i in range(count)]


def call(port, method, path, body=None, token=None, timeout=60):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    try:
        conn.request(method, path, json.dumps(body) if body is not None else None, headers)
        res = conn.getresponse()
        return res.status, json.loads(res.read() or b"{}")
    finally:
        conn.close()


def attempt(port, method, path, body=None, token=None):
    try:
        return call(port, method, path, body, token)
    except (OSError, http.client.HTTPException):
        return 0, {}


def run_clients(count, work):
    threads = [threading.Thread(target=work, args=(c,)) for c in range(count)]
    begin = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - begin


def p99(values):
    values = sorted(values)
    return values[max(0, int(len(values) * 0.99) - 1)] * 1000


def accounts(port, count, prefix):
    tokens = []
    for c in range(count):
        status, answer = call(port, "POST", "/v1/users",
                              {"email": f"{prefix}{c}@example.org", "password": f"pw-{c}-secret"})
        assert status == 200, answer
        tokens.append(answer["session"])
    return tokens


def signins(kalimba, pg, folder, per_client=12, clients=16):
    rates = []
    for count in (1, 2):
        db = pg.new_database()
        running = servers(kalimba, db, folder, f"signins{count}", count)
        accounts(running[0].port, clients, "s")
        failed = []

        def client(c):
            for n in range(per_client):
                port = running[(c + n) % count].port
                status, _ = attempt(port, "POST", "/v1/sessions",
                                    {"email": f"s{c}@example.org", "password": f"pw-{c}-secret"})
                if status != 200:
                    failed.append(status)

        wall = run_clients(clients, client)
        rates.append(clients * per_client / wall)
        print(f"signins: {count} server(s): {clients * per_client} sign-ins in {wall:.1f} s = "
              f"{rates[-1]:.1f}/s, {len(failed)} failed; peak memory "
              + ", ".join(f"{s.peak_mib():.0f} MiB" for s in running))
        for s in running:
            s.stop()
    print(f"signins: two servers give {rates[1] / rates[0]:.2f} times one")
    return rates[1] > 1.6 * rates[0]


def songs(kalimba, pg, folder, clients=64, rounds=20):
    db = pg.new_database()
    running = servers(kalimba, db, folder, "songs", 2)
    tokens = accounts(running[0].port, clients, "g")
    puts, gets, errors, lock = [], [], [], threading.Lock()

    def client(c):
        revision = 0
        for n in range(rounds):
            port = running[(c + n) % 2].port
            start = time.perf_counter()
            status, answer = attempt(port, "PUT", "/v1/me/songs",
                                     {"name": "tune.json", "text": SONG, "revision": revision},
                                     tokens[c])
            took = time.perf_counter() - start
            if status == 200:
                revision = answer["song"]["revision"]
            start = time.perf_counter()
            got, _ = attempt(running[(c + n + 1) % 2].port, "POST", "/v1/me/songs/get",
                             {"name": "tune.json"}, tokens[c])
            with lock:
                puts.append(took)
                gets.append(time.perf_counter() - start)
                if status != 200 or got != 200:
                    errors.append((status, got))

    wall = run_clients(clients, client)
    print(f"songs: {clients} clients, {len(puts)} puts and {len(gets)} gets in {wall:.1f} s: "
          f"{len(puts) / wall:.0f} puts/s and {len(gets) / wall:.0f} gets/s together; put p99 "
          f"{p99(puts):.1f} ms, get p99 {p99(gets):.1f} ms; {len(errors)} errors; peak memory "
          + ", ".join(f"{s.peak_mib():.0f} MiB" for s in running))
    for s in running:
        s.stop()
    return not errors


def kill(kalimba, pg, folder, clients=32, puts=100):
    db = pg.new_database()
    running = servers(kalimba, db, folder, "kill", 2)
    tokens = accounts(running[0].port, clients, "k")
    acknowledged, lock = {}, threading.Lock()

    def client(c):
        for n in range(puts):
            name = f"song {n}.json"
            status, answer = attempt(running[(c + n) % 2].port, "PUT", "/v1/me/songs",
                                     {"name": name, "text": SONG, "revision": 0}, tokens[c])
            if status == 200:
                with lock:
                    acknowledged[(c, name)] = answer["song"]["revision"]

    def killer():
        time.sleep(0.5)
        running[0].proc.kill()

    threading.Thread(target=killer).start()
    run_clients(clients, client)
    running[0].proc.wait()
    stored = {(row[0], row[1]): int(row[2]) for row in pg.query(
        db, "SELECT users.email, songs.name, songs.revision FROM songs JOIN users ON users.id = songs.user_id")}
    lost = [key for key, revision in acknowledged.items()
            if stored.get((f"k{key[0]}@example.org", key[1])) != revision]
    print(f"kill: {len(acknowledged)} of {clients * puts} puts acknowledged around a kill -9 of one "
          f"server; {len(stored)} songs stored; {len(lost)} acknowledged ones lost")
    running[1].stop()
    return not lost


def restart(kalimba, pg, folder, clients=16, seconds=6.0):
    db = pg.new_database()
    running = servers(kalimba, db, folder, "restart", 2)
    tokens = accounts(running[0].port, clients, "r")
    failures, after, lock = [], [], threading.Lock()
    restarted = threading.Event()
    stop_at = time.perf_counter() + seconds

    def client(c):
        n = 0
        while time.perf_counter() < stop_at:
            status, _ = attempt(running[n % 2].port, "POST", "/v1/me/songs/get", {"name": "none.json"},
                                tokens[c])
            n += 1
            with lock:
                if status != 404:
                    failures.append((time.perf_counter(), status))
                if restarted.is_set():
                    after.append(status)

    def restarter():
        time.sleep(2.0)
        begin = time.perf_counter()
        pg.restart()
        print(f"restart: PostgreSQL restarted in {time.perf_counter() - begin:.2f} s")
        time.sleep(0.5)
        restarted.set()

    threading.Thread(target=restarter).start()
    total = run_clients(clients, client)
    late = [s for s in after if s != 404]
    print(f"restart: {len(failures)} requests failed during {total:.1f} s of {clients} clients "
          f"around the restart; of those sent from 0.5 s after it, {len(late)} of {len(after)} failed")
    for s in running:
        s.stop()
    return not late


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", nargs="?", default="all",
                        choices=["signins", "songs", "kill", "restart", "all"])
    parser.add_argument("--kalimba", default=os.path.join(ROOT, "build/default/bin/kalimba"))
    parser.add_argument("--first-core", type=int, default=0,
                        help="the first server's first core (the default 0: cores 0-1, then 2-3)")
    args = parser.parse_args()
    global FIRST_CORE
    FIRST_CORE = args.first_core
    pg = Postgres()
    ok = True
    try:
        with tempfile.TemporaryDirectory() as folder:
            for name, run in (("signins", signins), ("songs", songs), ("kill", kill),
                              ("restart", restart)):
                if args.what in (name, "all"):
                    ok = run(args.kalimba, pg, folder) and ok
    finally:
        # Whatever a failed run left running.
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        pg.close()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
