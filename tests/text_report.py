"""What the checks of the JSON document and the HTML page read of the text
report, and how they run tolvex for it."""
import re
import subprocess
import sys


def run(binary, keys):
    """Standard output of a quiet run of `binary` with `keys`, which must
    succeed without a word on standard error."""
    result = subprocess.run([binary, "-quiet", *keys], capture_output=True, check=False)
    if result.returncode != 0 or result.stderr:
        sys.exit(f"tolvex {' '.join(keys)} gave status {result.returncode}: {result.stderr!r}")
    return result.stdout


def grouped(n):
    return f"{n:,}"


def cells(line):
    """The label and the cells of a text report row, points and blanks dropped."""
    label = re.match(r" (.*?) \.", line)
    values = re.findall(r"(?<=[ .])(-?[\d,]+[km]?)(?= |$)", line[48:])
    return (label.group(1) if label else line.strip()), values


def section(lines, head):
    """The rows of the section whose head row begins with `head`, and its total row."""
    start = next(i for i, line in enumerate(lines) if line.startswith(head))
    rows = []
    for line in lines[start + 2:]:
        if line.startswith(" total"):
            return rows, line
        rows.append(line)
    sys.exit(f"no total row after {head!r}")
