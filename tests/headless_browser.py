#!/usr/bin/env python3
"""Debian's Chromium, headless, driven over the DevTools protocol on a pipe.

The browser reads commands on its file descriptor 3 and writes answers and
events on 4, each message a JSON text ending with a NUL byte
(--remote-debugging-pipe). A pipe needs no port, so nothing listens on the
network and no other program can talk to the browser; and the events say
exactly which requests the page made and what its console logged, where the
browser's own log on standard error is full of unrelated noise (D-Bus,
GPU, crash reporting) that would make a check on it brittle.

The browser runs with a new empty profile, without its background
networking, component updates, sync or QUIC, and, where the user may make
one (root), in a network namespace of its own that has no interface but a
loopback that is down: a page that fetched anything could not reach it.

    with Browser() as browser:
        page = browser.open("file:///tmp/week.html")
        page.evaluate("document.title")

usage as a program: headless_browser.py screenshot PAGE.html OUT.png [WIDTH [HEIGHT]]
"""
import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-default-apps", "--disable-extensions", "--mute-audio",
         "--remote-debugging-pipe"]


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def network_off_prefix():
    """`unshare -n` where this user may make a network namespace, else none."""
    unshare = shutil.which("unshare")
    if os.geteuid() != 0 or not unshare:
        return []
    if subprocess.run([unshare, "-n", "true"], capture_output=True).returncode != 0:
        return []
    return [unshare, "-n", "--"]


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, timeout=60):
        self.timeout = timeout
        self.events = []
        self._next_id = 0
        self._buffer = b""

    def __enter__(self):
        binary = chromium_path()
        if not binary:
            raise BrowserError("no chromium on the PATH (scripts/deps installs it)")
        self._profile = tempfile.mkdtemp(prefix="tolvex-chromium-")
        args = [binary, *FLAGS, f"--user-data-dir={self._profile}"]
        # Chromium's sandbox does not run as root; as anyone else it stays on.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        self.network_off = network_off_prefix()
        commands_r, self._commands = os.pipe()
        self._answers, answers_w = os.pipe()

        def into_place():
            # Out of the way first: either end may itself be 3 or 4.
            commands = fcntl.fcntl(commands_r, fcntl.F_DUPFD, 10)
            answers = fcntl.fcntl(answers_w, fcntl.F_DUPFD, 10)
            os.dup2(commands, 3)
            os.dup2(answers, 4)

        # Every other descriptor is closed after into_place has run.
        self._process = subprocess.Popen(
            self.network_off + args + ["about:blank"], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=into_place,
            pass_fds=(3, 4), close_fds=True)
        os.close(commands_r)
        os.close(answers_w)
        return self

    def __exit__(self, *exc):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._commands)
        os.close(self._answers)
        shutil.rmtree(self._profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("the browser did not answer in time")
            ready, _, _ = select.select([self._answers], [], [], left)
            if ready:
                chunk = os.read(self._answers, 1 << 16)
                if not chunk:
                    raise BrowserError("the browser ended")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + self.timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method, session, deadline):
        while True:
            for event in self.events:
                if event.get("method") == method and event.get("sessionId") == session:
                    return event
            self.events.append(self._read_message(deadline))

    def open(self, url, width=1000, height=800):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(f"{domain}.enable", {}, session)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                  session)
        self.events.clear()
        self.call("Page.navigate", {"url": url}, session)
        self.wait_for("Page.loadEventFired", session, time.monotonic() + self.timeout)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def evaluate(self, expression):
        result = self.browser.call("Runtime.evaluate",
                                   {"expression": expression, "returnByValue": True},
                                   self.session)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def events(self, method):
        return [e["params"] for e in self.browser.events
                if e.get("method") == method and e.get("sessionId") == self.session]

    def requests(self):
        """The URLs of every request the page made, the page's own included."""
        return [e["request"]["url"] for e in self.events("Network.requestWillBeSent")]

    def console_errors(self):
        """What the page logged as an error: console calls, exceptions and log entries."""
        found = [f"console.{e['type']}: {e.get('args')}"
                 for e in self.events("Runtime.consoleAPICalled")
                 if e["type"] in ("error", "assert", "warning")]
        found += [f"exception: {e['exceptionDetails']}"
                  for e in self.events("Runtime.exceptionThrown")]
        found += [f"{e['entry']['source']}: {e['entry']['text']}"
                  for e in self.events("Log.entryAdded")
                  if e["entry"]["level"] in ("error", "warning")]
        return found

    def screenshot(self, path, most_height=None):
        """The page from its top, as long as it is or `most_height` pixels,
        into a PNG file."""
        width, height = self.evaluate("[document.documentElement.scrollWidth,"
                                      " document.documentElement.scrollHeight]")
        if most_height:
            height = min(height, most_height)
        shot = self.browser.call("Page.captureScreenshot",
                                 {"format": "png", "captureBeyondViewport": True,
                                  "clip": {"x": 0, "y": 0, "width": width, "height": height,
                                           "scale": 1}},
                                 self.session)
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))


def main():
    if len(sys.argv) < 4 or sys.argv[1] != "screenshot":
        sys.exit(__doc__.strip().splitlines()[-1])
    page_path, out = os.path.abspath(sys.argv[2]), sys.argv[3]
    width = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    height = int(sys.argv[5]) if len(sys.argv) > 5 else None
    with Browser() as browser:
        page = browser.open("file://" + page_path, width=width)
        errors = page.console_errors()
        if errors:
            sys.exit("the page logged: " + "; ".join(errors))
        page.screenshot(out, height)


if __name__ == "__main__":
    main()
