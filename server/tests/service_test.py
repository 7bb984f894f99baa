#!/usr/bin/env python3
"""zevi-server as its service unit starts it: the command from the unit's
ExecStart with a settings file, readiness and watchdog through a notify
socket of the test's own, the operator commands of the program, /healthz and
/metrics, SIGHUP and SIGTERM. Needs no systemd as PID 1.

usage: service_test.py ZEVI_SERVER UNIT_FILE SAMPLE_CONFIG
"""
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

server, unit, sample = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []
checks = 0


def check(ok, what):
    global checks
    checks += 1
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def exec_start(unit_path):
    for line in open(unit_path, encoding="utf-8"):
        if line.startswith("ExecStart="):
            return shlex.split(line[len("ExecStart="):])
    raise SystemExit("no ExecStart in " + unit_path)


work = tempfile.mkdtemp(prefix="zevi-service-")
conf = os.path.join(work, "zevi-server.conf")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Port 0 closes a listener, so the test picks free ones (the relay takes any).
ports = {key: free_port() for key in ("port", "http-port", "tls-port", "https-port")}


def write_conf(extra=""):
    with open(sample, encoding="utf-8") as f:
        text = f.read()
    # The sample's paths and ports, moved into the test's folder and to free ports.
    text = re.sub(r"^(port|http-port|tls-port|https-port) = .*$",
                  lambda m: f"{m.group(1)} = {ports[m.group(1)]}", text, flags=re.M)
    text = re.sub(r"^media-port = .*$", "media-port = 0", text, flags=re.M)
    text = text.replace("address = 0.0.0.0", "address = 127.0.0.1")
    text = text.replace("/var/lib/zevi-server", work)
    text = re.sub(r"^web-root = .*$", "", text, flags=re.M)
    with open(conf, "w", encoding="utf-8") as f:
        f.write(text + extra)


# The unit's command line, with the test's settings file and program.
command = exec_start(unit)
check(os.path.basename(command[0]) == "zevi-server" and "--config" in command,
      "the unit starts zevi-server with a settings file")
command[0] = server
command[command.index("--config") + 1] = conf
write_conf()

# The unit as systemd reads it, with the program where this build has it.
analyze = shutil.which("systemd-analyze")
if analyze:
    local_unit = os.path.join(work, "zevi-server.service")
    with open(unit, encoding="utf-8") as f:
        text = f.read().replace("ExecStart=/usr/bin/zevi-server", "ExecStart=" + server)
    with open(local_unit, "w", encoding="utf-8") as f:
        f.write(text)
    r = subprocess.run([analyze, "verify", local_unit], capture_output=True, text=True)
    check(r.returncode == 0 and r.stderr.strip() == "", "systemd-analyze verify: " + r.stderr.strip())
    r = subprocess.run([analyze, "security", "--offline=true", "--threshold=20", local_unit],
                       capture_output=True, text=True)
    check(r.returncode == 0, "systemd-analyze security: exposure 2.0 or less")
else:
    check(False, "systemd-analyze is installed (Debian package systemd)")

# --check-config: the sample is valid; a broken file is reported by line.
check(subprocess.run([server, "--config", conf, "--check-config"]).returncode == 0,
      "the sample settings pass --check-config")
bad = os.path.join(work, "bad.conf")
with open(bad, "w") as f:
    f.write("# comment\nport = 70000\nsesion-timeout = 5\n")
r = subprocess.run([server, "--config", bad, "--check-config"], capture_output=True, text=True)
check(r.returncode == 1 and f"{bad}:2: port" in r.stderr and f"{bad}:3: unknown key" in r.stderr,
      "--check-config reports each problem with its line and exits 1")

notify_path = os.path.join(work, "notify")
notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
notify.bind(notify_path)
notify.settimeout(10)
env = dict(os.environ, NOTIFY_SOCKET=notify_path, WATCHDOG_USEC="200000")
log = open(os.path.join(work, "log"), "w+")
proc = subprocess.Popen(command, env=env, stderr=log, stdout=log)


def wait_state(word):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            message = notify.recv(4096).decode()
        except socket.timeout:
            break
        if word in message.split("\n"):
            return True
    return False


try:
    check(wait_state("READY=1"), "tells the service manager it is ready")
    check(wait_state("WATCHDOG=1"), "pings the watchdog")
    log.seek(0)
    text = log.read()
    check(all(re.match(r"<[3-7]>zevi-server: ", l) for l in text.splitlines() if l),
          "every log line carries a journal level")
    http = re.search(r"http://127\.0\.0\.1:(\d+)/", text)
    check(http is not None, "logs the HTTP address")
    if http:
        base = f"http://127.0.0.1:{http.group(1)}"
        with urllib.request.urlopen(base + "/healthz", timeout=10) as page:
            check(page.status == 200 and page.read() == b"ok\n", "/healthz answers ok")
        with urllib.request.urlopen(base + "/metrics", timeout=10) as page:
            check(b"zevi_sessions{state=\"online\"} 0" in page.read(), "/metrics answers")

    def operator(*args):
        return subprocess.run([server, "--config", conf, *args], capture_output=True, text=True,
                              timeout=30)

    r = operator("--list-sessions")
    check(r.returncode == 0, "--list-sessions through the control socket")
    r = operator("--kick", "10001")
    check(r.returncode == 1 and "not online" in r.stderr, "--kick of an account not online fails")
    r = operator("--backup", os.path.join(work, "copy.db"))
    check(r.returncode == 0 and os.path.getsize(os.path.join(work, "copy.db")) > 0,
          "--backup writes a copy")

    write_conf("\nsession-timeout = 120\n")
    proc.send_signal(signal.SIGHUP)
    check(wait_state("RELOADING=1") and wait_state("READY=1"), "SIGHUP reloads")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and "settings changed" not in open(log.name).read():
        time.sleep(0.05)
    check("settings changed" in open(log.name).read(), "SIGHUP reports changed settings")

    proc.send_signal(signal.SIGTERM)
    check(wait_state("STOPPING=1"), "SIGTERM: tells it is stopping")
    check(proc.wait(timeout=30) == 0, "SIGTERM: exits 0")
    check(not os.path.exists(os.path.join(work, "control.sock")), "the control socket is gone")
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    print(open(log.name).read())

shutil.rmtree(work, ignore_errors=True)
print(f"service_test: {checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
