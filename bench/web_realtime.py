#!/usr/bin/env python3
"""The real-time download in headless Chromium: the page's serial code against fwx-modem on a
pty, through the page tests' stand-in port and WebSocket bridge, with the as-built payload at
115,200 bit/s. What the modem measured: how busy the line was while each stage streamed (the
goal is at least 99 %), and the whole run's time; once with the page in front, once hidden
behind another tab (a hidden page's timers are slowed; the machine's waits are the worker's).

    bench/web_realtime.py [--build DIR] [--rate N] [--runs N]
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))
from page_test import StandaloneModem, report_value, QUICK  # noqa: E402
import page_test  # noqa: E402
from site_server import SiteServer  # noqa: E402
from webdriver import Browser  # noqa: E402


def one_run(build, rate, hidden):
    server = SiteServer(os.path.join(build, "web", "site"))
    browser = Browser()
    page_test.MODEM = os.path.join(build, "fwx-modem")
    modem = StandaloneModem(QUICK)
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
        hidden_seen = browser.run("return window.fwxHiddenSeen")
        report = modem.stop()
        return ending["code"], seconds, hidden_seen, report
    finally:
        modem.close()
        browser.close()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rate", type=int, default=115200)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--hidden", action="store_true", help="only the hidden page's run")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    print(f"real-time download in headless Chromium through the bridge, as-built payload, "
          f"{options.rate} bit/s")
    for hidden in (False, True) if not options.hidden else (True,):
        for _ in range(options.runs):
            code, seconds, hidden_seen, report = one_run(build, options.rate, hidden)
            where = "hidden behind a tab" if hidden else "in front"
            print(f"  page {where:20} exit {code}, {seconds:5.1f} s; line busy "
                  f"loader {report_value(report, 'stage 1 line busy')} %, modem code "
                  f"{report_value(report, 'stage 2 line busy')} %; flash matched "
                  f"{report_value(report, 'stage 1 flash matched')}/"
                  f"{report_value(report, 'stage 2 flash matched')}; the page saw itself hidden: "
                  f"{'yes' if hidden_seen else 'no'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
