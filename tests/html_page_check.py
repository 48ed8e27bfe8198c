#!/usr/bin/env python3
"""Checks the HTML page of a run in a real browser and with an HTML checker.

Runs tolvex on one configuration three times, as the text report, as JSON
and as the HTML page (written with -out: to a file, as a web site gets it),
then:
  - `tidy -errors` finds no error in the page;
  - headless Chromium (see headless_browser.py: a new profile, no network)
    opens it and the page makes no request but its own and logs no error,
    and no element or style rule refers to anything to fetch;
  - the charts are drawn: the day chart has one bar group per day of the
    JSON document's days, each bar titled with its day's exact count, and
    every chart has bars of some size on the screen;
  - the page's tables hold the text report's figures: every overall row,
    the speeds, and the rows and total rows of every section, in order.

usage: html_page_check.py TOLVEX KEY...      (keys as for tolvex)
       html_page_check.py TOLVEX --areas N   (a generated log of N areas)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_browser import Browser  # noqa: E402
from text_report import cells, grouped, run, section  # noqa: E402


def many_areas_log(directory, areas):
    """A log of `areas` areas over a week with two quiet days, 30 links, and
    areas with bad messages and dupes; its configuration's path."""
    lines = []
    day_of = [1, 2, 2, 3, 6, 7]  # June 2025; the 4th and 5th are quiet.
    per_session = (areas + len(day_of) - 1) // len(day_of)
    for session, day in enumerate(day_of):
        stamp = f"{day:02d}/06/2025 {8 + session:02d}:00:00 "
        first, last = session * per_session, min(areas, (session + 1) * per_session)
        lines.append(stamp + "E-STAT: areas")
        tossed = 0
        for i in range(first, last):
            msgs = 1 + i % 40
            tossed += msgs
            lines.append(stamp + f" RU.AREA.{i:05d}, {msgs}/{msgs * (i % 3)}, {i % 11 == 0:d}, "
                         f"{i % 29 == 0:d}, {msgs * (300 + i * 37 % 3000)}")
        lines.append(stamp + "L-STAT: links")
        for link in range(30):
            lines.append(stamp + f" 2:5020/{100 + link}, msgs 3/4, "
                         f"bytes {(link + 1) * 1000 * (session + 1)}/{(30 - link) * 700}")
        lines.append(stamp + f"M-STAT: 3 pkt tossed, {tossed} msgs")
        lines.append(stamp + "1 personal, 2 dupes, 1 bad, 50 sent, 1 netmail, 0 areafix")
        lines.append(stamp + "toss time: 3.50 sec 900Kb 250Kb/s 120Msg/s")
    log = os.path.join(directory, "tosser.log")
    with open(log, "w", newline="") as out:
        out.write("".join(line + "\r\n" for line in lines))
    cfg = os.path.join(directory, "tolvex.cfg")
    with open(cfg, "w", newline="") as out:
        out.write(f"source {log}\r\nareas-sort size\r\nexclude-area RU.AREA.0000*\r\n")
    return cfg


PAGE_FACTS = """(() => {
  const text = c => c.textContent.trim();
  const tables = {};
  for (const t of document.querySelectorAll('table')) {
    tables[t.className] = {
      body: [...t.tBodies].flatMap(b => [...b.rows]).map(r => [...r.cells].map(text)),
      foot: t.tFoot ? [...t.tFoot.rows[0].cells].map(text) : null };
  }
  const charts = [...document.querySelectorAll('svg')].map(s => {
    const box = s.getBoundingClientRect();
    const bars = [...s.querySelectorAll('rect')];
    return { title: s.querySelector('title').textContent, width: box.width, height: box.height,
             bars: bars.length,
             drawn: bars.filter(r => { const b = r.getBoundingClientRect();
                                       return b.width > 0 && b.height > 0; }).length };
  });
  const days = [...document.querySelectorAll('svg g.day')].map(
      g => [...g.querySelectorAll('rect > title')].map(text));
  // Whatever could make the browser fetch something, requested or not.
  const references = [...document.querySelectorAll(
      '[src],[href],[srcset],[data],[poster],link,script,iframe,object,embed,base')]
      .map(e => e.outerHTML.slice(0, 100));
  for (const sheet of document.styleSheets) {
    for (const rule of sheet.cssRules) {
      if (/url\(|@import/.test(rule.cssText)) references.push(rule.cssText.slice(0, 100));
    }
  }
  return { tables, charts, days, references, header: text(document.querySelector('header')),
           title: document.title };
})()"""


def main():
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tolvex-page-")
    try:
        keys = sys.argv[2:]
        if keys[:1] == ["--areas"]:
            keys = ["-cfg:" + many_areas_log(work, int(keys[1])), "-ps:36500"]
        check(binary, keys, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check(binary, keys, work):
    text = run(binary, [*keys, "-out:-"]).decode("cp866").split("\r\n")
    document = json.loads(run(binary, [*keys, "-format:json", "-out:-"]).decode("utf-8"))
    page_path = os.path.join(work, "week.html")
    run(binary, [*keys, "-format:html", f"-out:{page_path}"])
    failures = []

    def expect(what, actual, expected):
        if actual != expected:
            failures.append(f"{what}: the page gives {actual!r}, expected {expected!r}")

    tidy = shutil.which("tidy")
    if not tidy:
        sys.exit("no tidy on the PATH (scripts/deps installs it)")
    checked = subprocess.run([tidy, "-errors", "-q", page_path], capture_output=True, text=True)
    if checked.returncode > 1:
        failures.append("tidy -errors: " + checked.stderr.strip())

    url = "file://" + page_path
    with Browser() as browser:
        page = browser.open(url)
        expect("requests", [r for r in page.requests() if r != url], [])
        expect("console errors", page.console_errors(), [])
        facts = page.evaluate(PAGE_FACTS)
        if not browser.network_off:
            print("note: no network namespace here; the page's requests were checked alone")

    expect("references to other resources", facts["references"], [])

    # The charts, drawn.
    days = document["days"]
    expect("day bar groups", len(facts["days"]), len(days))
    expect("day bar titles", facts["days"],
           [[f"{d['date']}: {grouped(d['tossed'])} tossed",
             f"{d['date']}: {grouped(d['sent'])} sent"] for d in days])
    for chart in facts["charts"]:
        if chart["width"] <= 0 or chart["height"] <= 0 or chart["drawn"] == 0:
            failures.append(f"chart {chart['title']!r} is not drawn: {chart}")
    expect("day table rows", [row[0] for row in facts["tables"]["days"]["body"]],
           [d["date"] for d in days])
    # The page shows the local time; the document's time carries its offset.
    shown = lambda moment: moment[:19].replace("T", " ")
    expect("period", shown(document["first_line"]) in facts["header"]
           and shown(document["last_line"]) in facts["header"], True)

    # The overall figures, as the text report has them.
    tables = facts["tables"]
    overall = {row[0]: row[1] for row in tables["overall"]["body"]}
    for name in ("tossed", "sent", "dupes", "bad", "personal", "exported", "netmail", "areafix"):
        row = [line for line in text if line.startswith(f" {name} .")]
        expect(name, overall.get(name), cells(row[0])[1][0] if row else None)
    toss = next(line for line in text if line.startswith(" toss-time"))
    expect("toss time", f" {overall.get('toss-time')} " in toss, True)
    speeds = [line for line in text if "toss-speed" in line]
    if speeds:
        expect("speeds", tables["speeds"]["body"],
               [[label] + re.findall(r"(-?[\d,]+) (?:Kb/s|msgs)", line)
                for label, line in zip(("average", "maximum"), speeds)])
    else:
        expect("speeds", "speeds" in tables, False)

    # Each section: its rows and its total row, in order.
    sections = [("links", "  * links", 0), ("areas", "  * areas [", 46),
                ("bad", "  * areas [bad and/or dupes]", 46)]
    for name, head, cut in sections:
        in_text = any(line.startswith(head) and "bad and/or" not in line
                      for line in text) if name == "areas" else any(
            line.startswith(head) for line in text)
        expect(f"{name} section", name in tables, in_text)
        if name not in tables or not in_text:
            continue
        if name == "areas":
            head = next(line for line in text
                        if line.startswith(head) and "bad and/or" not in line)[:16]
        rows, total = section(text, head)
        body = tables[name]["body"]
        expect(f"{name} rows", [(row[0][:cut] if cut else row[0], row[1:]) for row in body],
               [cells(row) for row in rows])
        expect(f"{name} total", tuple([tables[name]["foot"][0], tables[name]["foot"][1:]]),
               cells(total))

    if failures:
        sys.exit("\n".join(failures))
    print(f"the page opens in the browser without a request or an error, draws "
          f"{len(days)} days and holds the text report's figures")


main()
