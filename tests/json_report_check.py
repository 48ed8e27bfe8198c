#!/usr/bin/env python3
"""Runs tolvex twice on one configuration, as the text report and as JSON,
and checks that the document parses as JSON and holds the text report's
figures: every overall row, the speeds, and the rows and totals of every
section, in the same order.

usage: json_report_check.py TOLVEX_BINARY KEY...   (keys as for tolvex)
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from text_report import cells, grouped, run, section  # noqa: E402


def size_text(n):
    """The text of a byte count: plain up to 7 characters, then k, then m."""
    t = grouped(n)
    if len(t) > 7:
        t = grouped(int(n / 1024)) + "k"
    if len(t) > 7:
        t = grouped(int(n / 1024 / 1024)) + "m"
    return t


def main():
    binary, keys = sys.argv[1], sys.argv[2:]
    text = run(binary, keys).decode("cp866").split("\r\n")
    document = json.loads(run(binary, [*keys, "-format:json"]).decode("utf-8"))
    failures = []

    def expect(what, actual, expected):
        if actual != expected:
            failures.append(f"{what}: JSON gives {actual!r}, the text {expected!r}")

    totals = document["totals"]
    for name in ("tossed", "sent", "dupes", "bad", "personal", "exported", "netmail", "areafix"):
        row = [line for line in text if line.startswith(f" {name} .")]
        if row or name in ("tossed", "sent"):
            expect(name, grouped(totals[name]), cells(row[0])[1][0])
    toss = totals["toss_time_hundredths"]
    expect("toss time", f" {toss // 100}.{toss % 100:02d} " in next(
        line for line in text if line.startswith(" toss-time")), True)
    speeds = [line for line in text if "toss-speed" in line]
    expect("speed rows", "speed" in document, bool(speeds))
    if speeds:
        s = document["speed"]
        expect("average", re.findall(r"(-?[\d,]+) (?:Kb/s|msgs)", speeds[0]),
               [grouped(s["average_kb_per_sec"]), grouped(s["average_msgs_per_sec"])])
        expect("maximum", re.findall(r"(-?[\d,]+) (?:Kb/s|msgs)", speeds[1]),
               [grouped(s["maximum_kb_per_sec"]), grouped(s["maximum_msgs_per_sec"])])

    expect("links section", "links" in document, any(l.startswith("  * links") for l in text))
    if "links" in document:
        rows, total = section(text, "  * links")
        expect("link rows", [cells(r) for r in rows],
               [(l["address"], [size_text(l["bytes_in"]), size_text(l["bytes_out"])])
                for l in document["links"]])
        expect("links total", cells(total)[1],
               [size_text(sum(l["bytes_in"] for l in document["links"])),
                size_text(sum(l["bytes_out"] for l in document["links"]))])

    expect("areas section", "areas" in document, any(l.startswith("  * areas [all]")
                                                    or l.startswith("  * areas [top]")
                                                    for l in text))
    if "areas" in document:
        areas = document["areas"]
        rows, total = section(text, f"  * areas [{areas['mode']}]")
        expect("area rows", [cells(r) for r in rows],
               [(a["name"][:46], [size_text(a["bytes_in"]), grouped(a["msgs_in"]),
                                 grouped(a["msgs_out"])]) for a in areas["rows"]])
        t = areas["total"]
        expect("areas total", cells(total),
               (f"total area(s): {t['count']}",
                [size_text(t["bytes_in"]), grouped(t["msgs_in"]), grouped(t["msgs_out"])]))

    expect("bad section", "bad_and_dupes" in document,
           any(l.startswith("  * areas [bad and/or dupes]") for l in text))
    if "bad_and_dupes" in document:
        bad = document["bad_and_dupes"]
        rows, total = section(text, "  * areas [bad and/or dupes]")
        expect("bad rows", [cells(r) for r in rows],
               [(a["name"][:46], [grouped(a["bad"]), grouped(a["dupes"])]) for a in bad["rows"]])
        expect("bad total", cells(total)[1],
               [grouped(bad["total"]["bad"]), grouped(bad["total"]["dupes"])])

    if failures:
        sys.exit("\n".join(failures))
    print("the JSON document holds the text report's figures")


main()
