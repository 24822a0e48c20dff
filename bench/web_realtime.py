#!/usr/bin/env python3
"""The real-time download in headless Chromium, paired with the native fwx in the same minute:
the page's serial code against fwx-modem on a pty, through the page tests' stand-in port and
WebSocket bridge, with the as-built payload at 115,200 bit/s; and the native fwx against the
same modem over a pty. What the modem measured: how busy the line was while each stage streamed
(the goal is at least 99 %), and, against a modem whose slow flash paces the whole stream with
XOFF, the most bytes that still reached it after an XOFF.

Each repetition runs, one after the other: the native fwx, the page in front, the page hidden
behind another tab (a hidden page's timers are slowed; the machine's waits are the worker's),
then the native fwx and the page against the slow flash. The browser, the modem and the native
fwx each run in a session of their own, as programs a person started would.

Beside each run: the machine's load average, and how long the thread that runs the machine (the
page's worker, or the native fwx) was ready to run but waited for a core (the scheduler's
run-queue time, from /proc): a late wake that the line's lead does not cover leaves the line
idle, so that figure tells the machine's load from the program's design. `--worker-fifo`
(root) gives the page's worker the real-time scheduling class, to see the page with the load
taken off its machine.

    bench/web_realtime.py [--build DIR] [--rate N] [--runs N] [--worker-fifo]
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # the page tests' modules stay as they are in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))
from page_test import StandaloneModem, report_value, QUICK  # noqa: E402
import page_test  # noqa: E402
from site_server import SiteServer  # noqa: E402
from webdriver import Browser  # noqa: E402

# A flash slower than the line: the modem sends XOFF all through the modem code's stream.
SLOW_FLASH = QUICK + ",flashrate=10000"


class RunQueueTime:
    """Samples /proc/PID/task/TID/schedstat of one thread until stopped: the nanoseconds it ran
    and waited on a run queue, as last read. `find` gives the thread's stat path, or None while
    it is not there yet."""

    def __init__(self, find):
        self.find = find
        self.ran = self.waited = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()

    def _sample(self):
        path = None
        while not self.stopping.is_set():
            path = path or self.find()
            if path:
                try:
                    with open(path, encoding="ascii") as stat:
                        ran, waited = stat.read().split()[:2]
                    self.ran, self.waited = int(ran) / 1e9, int(waited) / 1e9
                except (OSError, ValueError):
                    pass
            self.stopping.wait(0.2)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        return self.waited


def page_worker(folder):
    """The schedstat path of the worker thread of the Chromium whose profile is in `folder`, or
    None."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if folder.encode() not in cmdline.read():
                    continue
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/comm", encoding="utf-8") as comm:
                    if comm.read().strip() == "DedicatedWorker":
                        return f"/proc/{pid}/task/{tid}/schedstat"
        except OSError:
            continue
    return None


def make_fifo(stat_path):
    tid = int(stat_path.split("/")[4])
    try:
        os.sched_setscheduler(tid, os.SCHED_FIFO, os.sched_param(1))
        return True
    except OSError as error:
        print(f"  (the worker stays in the normal class: {error})")
        return False


def page_run(build, rate, hidden, options, worker_fifo):
    server = SiteServer(os.path.join(build, "web", "site"))
    browser = Browser(new_session=True)
    page_test.MODEM = os.path.join(build, "fwx-modem")
    modem = StandaloneModem(options, new_session=True)
    waits = None
    try:
        browser.open(server.url + "/")
        browser.wait_for("return window.fwxPage && window.fwxPage.ready()", 60)
        browser.run("window.fwxHiddenSeen = false; document.addEventListener("
                    "'visibilitychange', () => { if (document.hidden) fwxHiddenSeen = true; })")
        browser.run("const s = document.createElement('script');"
                    "s.src = '/test/bridge_port.js'; document.head.appendChild(s)")
        browser.wait_for("return typeof fwxUseBridge === 'function'", 10)
        browser.run("fwxUseBridge(arguments[0])", server.bridge_url(modem.pty))
        browser.click("#choose-port")
        # The bridge's modem is a test modem: the page's payload, the test image, may go to it.
        browser.run("document.getElementById('allow-test-image').checked = true")
        browser.run("document.getElementById('switches').value = arguments[0]",
                    f"/q /b={rate}")
        page = browser.window()
        started = time.monotonic()
        browser.click("#start")
        waits = RunQueueTime(lambda: page_worker(browser.folder))
        if worker_fifo:
            deadline = time.monotonic() + 10
            while page_worker(browser.folder) is None and time.monotonic() < deadline:
                time.sleep(0.02)
            found = page_worker(browser.folder)
            if found:
                make_fifo(found)
        if hidden:
            browser.switch_to(browser.new_tab())
            # The run ends with the port closed after the modem code's last byte.
            while not (server.events and server.events[-1] == ("close",) and
                       sum(e[1] for e in server.events if e[0] == "wrote") > 300000):
                if time.monotonic() - started > 300:
                    raise RuntimeError("the hidden run did not end: "
                                       f"{[e for e in server.events if e[0] != 'wrote'][-4:]}, "
                                       f"{sum(e[1] for e in server.events if e[0] == 'wrote')} "
                                       "bytes written")
                time.sleep(0.1)
            browser.switch_to(page)
        ending = browser.wait_for("return !window.fwxPage.running() && window.fwxPage.lastExit()",
                                  600)
        seconds = time.monotonic() - started
        waited = waits.stop()
        waits = None
        hidden_seen = browser.run("return window.fwxHiddenSeen")
        if hidden and not hidden_seen:
            raise RuntimeError("the page never saw itself hidden")
        return {"code": ending["code"], "seconds": seconds, "report": modem.stop(),
                "waited": waited}
    finally:
        if waits:
            waits.stop()
        modem.close()
        browser.close()
        server.close()


def native_run(build, rate, options):
    page_test.MODEM = os.path.join(build, "fwx-modem")
    modem = StandaloneModem(options, new_session=True)
    try:
        started = time.monotonic()
        fwx = subprocess.Popen([os.path.join(build, "fwx"), "--port", modem.pty, "/q",
                                f"/b={rate}"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True,
                               env=dict(os.environ, FWX_ALLOW_TEST_IMAGE="1"))
        waits = RunQueueTime(lambda: f"/proc/{fwx.pid}/task/{fwx.pid}/schedstat")
        try:
            code = fwx.wait(300)
        finally:
            waited = waits.stop()
            if fwx.poll() is None:
                fwx.kill()
                fwx.wait()
        return {"code": code, "seconds": time.monotonic() - started, "report": modem.stop(),
                "waited": waited}
    finally:
        modem.close()


def busy(run, stage):
    value = report_value(run["report"], f"stage {stage} line busy")
    return float(value) if value else float("nan")


def matched(run):
    return all(report_value(run["report"], f"stage {s} flash matched") == "yes" for s in (1, 2))


def after_xoff(run):
    return int(report_value(run["report"], "most bytes after xoff") or -1)


def waited_text(run):
    return f"{run['waited'] * 1000:.0f} ms" if run["waited"] is not None else "?"


def spread(values):
    return (f"{min(values):.2f} / {statistics.median(values):.2f} / {max(values):.2f}"
            if values else "-")


def say_run(repetition, name, variant, run, figures_text):
    """Runs `run` and prints one line: the load before it, what `figures_text` says of it, the
    exit code, whether both flashes matched and the machine's wait for a core."""
    load = os.getloadavg()[0]
    figures = run()
    print(f"  {repetition + 1:2} {name:14} load {load:4.1f}{variant}: exit {figures['code']}, "
          f"{figures_text(figures)}; flash matched {'yes' if matched(figures) else 'NO'}; "
          f"waited {waited_text(figures)}", flush=True)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rate", type=int, default=115200)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--no-xoff", action="store_true", help="leave out the slow-flash runs")
    parser.add_argument("--worker-fifo", action="store_true",
                        help="the page's worker in the real-time class (root)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    print(f"real-time download, as-built payload, {options.rate} bit/s: native fwx over a pty, "
          "the page in headless Chromium through the bridge; ready-to-run wait of the thread "
          "that runs the machine")
    kinds = [("native", lambda o: native_run(build, options.rate, o)),
             ("page in front", lambda o: page_run(build, options.rate, False, o,
                                                  options.worker_fifo)),
             ("page hidden", lambda o: page_run(build, options.rate, True, o,
                                                options.worker_fifo))]
    results = {name: [] for name, _ in kinds}
    xoffs = {"native": [], "page in front": []}
    for repetition in range(options.runs):
        for name, run in kinds:
            results[name].append(say_run(repetition, name, "", lambda: run(QUICK), lambda f: (
                f"{f['seconds']:5.1f} s; line busy loader {busy(f, 1):6.2f} %, modem code "
                f"{busy(f, 2):6.2f} %")))
        if options.no_xoff:
            continue
        for name, run in kinds[:2]:
            xoffs[name].append(say_run(repetition, name, ", slow flash", lambda: run(SLOW_FLASH),
                                       lambda f: (f"{report_value(f['report'], 'xoffs sent')} "
                                                  f"XOFFs, most bytes after one "
                                                  f"{after_xoff(f)}")))
    print("line busy, min / median / max (%):")
    for name, runs in results.items():
        print(f"  {name:14} loader {spread([busy(r, 1) for r in runs])}, modem code "
              f"{spread([busy(r, 2) for r in runs])}; runs at 99 % or more in both stages: "
              f"{sum(1 for r in runs if busy(r, 1) >= 99 and busy(r, 2) >= 99)} of {len(runs)}")
    for name, runs in xoffs.items():
        if runs:
            print(f"  {name:14} most bytes after an XOFF, per run: "
                  f"{', '.join(str(after_xoff(r)) for r in runs)}")
    failed = [r for rs in list(results.values()) + list(xoffs.values()) for r in rs
              if r["code"] != 0 or not matched(r)]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
