"""A small WebDriver client for the page's tests: headless Chromium through chromedriver, with
the standard library only.

Chromium is started headless in a folder of its own (removed afterwards) that holds its
profile, its temporary files and the home it writes its crash reports and caches to, and with
the background work that would reach out to the network turned off; as root it also needs
--no-sandbox, which a user's browser never gets here.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebDriverError(Exception):
    pass


class Browser:
    """One headless Chromium session; close() ends it and chromedriver."""

    def __init__(self, chromium=None, chromedriver=None, new_session=False):
        self.chromium = chromium or os.environ.get("FWX_CHROMIUM") or shutil.which("chromium")
        chromedriver = chromedriver or os.environ.get("FWX_CHROMEDRIVER") or shutil.which(
            "chromedriver")
        if not self.chromium or not chromedriver:
            raise WebDriverError("needs chromium and chromedriver (apt-get install chromium "
                                 "chromium-driver)")
        self.folder = tempfile.mkdtemp(prefix="fwx-chromium-")
        profile = os.path.join(self.folder, "profile")
        home = os.path.join(self.folder, "home")
        environment = dict(os.environ, HOME=home, TMPDIR=os.path.join(self.folder, "tmp"),
                           XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"))
        for folder in (profile, home, environment["TMPDIR"]):
            os.mkdir(folder)
        port = free_port()
        self.base = f"http://127.0.0.1:{port}"
        # In a session of its own (a benchmark's choice), the browser is scheduled as a
        # program the person started, apart from the processes that drive it.
        self.driver = subprocess.Popen([chromedriver, f"--port={port}"], env=environment,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=new_session)
        self.session = None
        try:
            self._wait_for_driver()
            arguments = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-dev-shm-usage",
                         f"--user-data-dir={profile}"]
            if hasattr(os, "geteuid") and os.geteuid() == 0:
                arguments.append("--no-sandbox")
            capabilities = {"capabilities": {"alwaysMatch": {
                "browserName": "chrome",
                "goog:chromeOptions": {"binary": self.chromium, "args": arguments},
            }}}
            self.session = self._call("POST", "/session", capabilities)["sessionId"]
            self._call("POST", f"/session/{self.session}/timeouts", {"script": 120000})
        except Exception:
            self.close()
            raise

    def _wait_for_driver(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                with urllib.request.urlopen(self.base + "/status", timeout=2) as answer:
                    if json.load(answer)["value"].get("ready"):
                        return
            except (urllib.error.URLError, ConnectionError, OSError):
                pass
            time.sleep(0.1)
        raise WebDriverError("chromedriver did not start")

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=300) as answer:
                value = json.load(answer)["value"]
        except urllib.error.HTTPError as error:
            value = json.load(error)["value"]
            raise WebDriverError(f"{value.get('error')}: {value.get('message')}") from None
        return value

    def open(self, url):
        self._call("POST", f"/session/{self.session}/url", {"url": url})

    def run(self, script, *args):
        """Runs `script` (a function body) in the page with `args`; returns its result."""
        return self._call("POST", f"/session/{self.session}/execute/sync",
                          {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        """Runs `script`, which ends by calling arguments[arguments.length - 1](result)."""
        return self._call("POST", f"/session/{self.session}/execute/async",
                          {"script": script, "args": list(args)})

    def click(self, css):
        element = self._call("POST", f"/session/{self.session}/element",
                             {"using": "css selector", "value": css})
        key = next(iter(element))
        self._call("POST", f"/session/{self.session}/element/{element[key]}/click", {})

    def type_keys(self, css, text):
        element = self._call("POST", f"/session/{self.session}/element",
                             {"using": "css selector", "value": css})
        key = next(iter(element))
        self._call("POST", f"/session/{self.session}/element/{element[key]}/value",
                   {"text": text})

    def wait_for(self, script, limit=60, *args):
        """Waits until `script` returns a true value; returns it."""
        deadline = time.monotonic() + limit
        while True:
            value = self.run(script, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise WebDriverError(f"waited {limit} s for: {script}")
            time.sleep(0.05)

    def before_each_page(self, script):
        """Runs `script` in every page this session loads from now on, before its own."""
        self._call("POST", f"/session/{self.session}/goog/cdp/execute",
                   {"cmd": "Page.addScriptToEvaluateOnNewDocument", "params": {"source": script}})

    def window(self):
        return self._call("GET", f"/session/{self.session}/window")

    def new_tab(self):
        """Opens a tab in front of the others (which are then hidden); returns its handle."""
        return self._call("POST", f"/session/{self.session}/window/new", {"type": "tab"})["handle"]

    def switch_to(self, handle):
        self._call("POST", f"/session/{self.session}/window", {"handle": handle})

    def screenshot(self, path):
        png = self._call("GET", f"/session/{self.session}/screenshot")
        with open(path, "wb") as out:
            out.write(base64.b64decode(png))

    def close(self):
        if self.session:
            try:
                self._call("DELETE", f"/session/{self.session}")
            except (WebDriverError, OSError):
                pass
            self.session = None
        if self.driver:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()
            self.driver = None
        shutil.rmtree(self.folder, ignore_errors=True)
