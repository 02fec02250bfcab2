#!/usr/bin/env python3
"""pelmora-cli's manual: docs/manual.md is its one source, and this script its three tools.

    scripts/manpage.py page MANUAL --version V --date YYYY-MM-DD -o OUT
        writes the manual page (roff) made from MANUAL
    scripts/manpage.py refresh MANUAL --cli PROGRAM
        puts the option lists of `PROGRAM --help` into MANUAL's option blocks
    scripts/manpage.py check MANUAL --cli PROGRAM
        fails (exit 1, with the difference) while MANUAL's option blocks are not those of --help

An option block stands between `<!-- begin options: HEADING -->` and `<!-- end options: HEADING -->`
and holds, in a fenced block, the lines under the line `HEADING:` of --help ("Options of a run").
Every list of --help has its block, and every block its list.

The manual is plain Markdown of a few kinds: `#` the title, `##` a section of the page, `###` a
subsection, paragraphs, lists (`- `, `1. `), fenced blocks, tables (two columns become tagged
paragraphs: the first column the tag; a table's first row is its header and is dropped) and
inline `code`, **bold**, *italic* and [links](address) (the page keeps the link's text).
"""
import argparse
import difflib
import re
import subprocess
import sys
from pathlib import Path

BLOCK = re.compile(r"<!-- begin options: (?P<name>[^>]*?) -->\n(?P<body>.*?)<!-- end options: (?P=name) -->\n",
                   re.S)


# --- the option blocks -----------------------------------------------------------------------

def help_lists(program):
    """The option lists of `program --help`: {heading: [lines]}, in their order."""
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True,
                          env={"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}).stdout
    lists, current = {}, None
    for line in text.splitlines():
        heading = re.fullmatch(r"(Options of [^:]+):", line)
        if heading:
            current = lists.setdefault(heading.group(1), [])
        elif current is not None and line.strip():
            current.append(line.rstrip())
        else:
            current = None
    if not lists:
        sys.exit(f"manpage.py: {program} --help shows no list of options")
    return lists


def block_body(lines):
    return "```text\n" + "\n".join(lines) + "\n```\n"


def refreshed(manual, lists):
    """The manual with every option block holding its list of --help; fails on a list or a block
    that has no counterpart."""
    names = [m.group("name") for m in BLOCK.finditer(manual)]
    missing = [name for name in lists if name not in names]
    unknown = [name for name in names if name not in lists]
    if missing or unknown:
        sys.exit("manpage.py: the manual's option blocks and the lists of --help differ: "
                 + "; ".join([f"no block for '{n}'" for n in missing] + [f"no list '{n}' in --help" for n in unknown]))
    return BLOCK.sub(lambda m: f"<!-- begin options: {m.group('name')} -->\n{block_body(lists[m.group('name')])}"
                               f"<!-- end options: {m.group('name')} -->\n", manual)


# --- Markdown to roff ------------------------------------------------------------------------

SPECIAL = {"—": r"\(em", "–": r"\(en", "−": r"\-", "×": r"\(mu", "©": r"\(co", "≤": r"\(<=",
           "≥": r"\(>=", "…": r"\&...", "←": r"\(<-", "→": r"\(->", "±": r"\(+-", "“": r"\(lq",
           "”": r"\(rq", "’": r"\(cq", "‘": r"\(oq", "·": r"\(md", "\u00a0": r"\ "}


def escape(text):
    """Plain text as roff: backslashes, hyphens as minus signs (options are written with them, and
    Debian renders both alike), characters beyond ASCII by name."""
    out = []
    for c in text:
        if c == "\\":
            out.append(r"\e")
        elif c == "-":
            out.append(r"\-")
        elif c in SPECIAL:
            out.append(SPECIAL[c])
        elif ord(c) > 127:
            out.append(rf"\[u{ord(c):04X}]")
        else:
            out.append(c)
    return "".join(out)


INLINE = re.compile(r"`(?P<code>[^`]+)`|\*\*(?P<bold>[^*]+)\*\*|\*(?P<italic>[^*]+)\*|\[(?P<link>[^\]]+)\]\([^)]*\)")


def inline(text):
    """A line of Markdown text as roff text."""
    out, at = [], 0
    for m in INLINE.finditer(text):
        out.append(escape(text[at:m.start()]))
        if m.group("code") is not None:
            # A long name may break after an underscore or a slash, as a hyphen is no place to.
            code = re.sub(r"(?<=\w)([_/])(?=[^_/])", "\\1\\:", escape(m.group("code")))
            out.append(r"\fB" + code + r"\fR")
        elif m.group("bold") is not None:
            out.append(r"\fB" + inline(m.group("bold")) + r"\fR")
        elif m.group("italic") is not None:
            out.append(r"\fI" + inline(m.group("italic")) + r"\fR")
        else:
            out.append(inline(m.group("link")))
        at = m.end()
    out.append(escape(text[at:]))
    return "".join(out)


def text_line(roff):
    """A line of running text: one that would read as a request is kept as text."""
    roff = roff.strip()
    return r"\&" + roff if roff[:1] in (".", "'") else roff


def quoted(arg):
    return '"' + arg.replace('"', r"\(dq") + '"'


def option_tag(spec):
    """`-o, --folder DIR` as the tag of a tagged paragraph: names bold, the value italic."""
    names = [part.strip() for part in spec.split(", ")]
    value = ""
    last = names[-1].split(" ", 1)
    if len(last) == 2:
        names[-1], value = last
    args = []
    for i, name in enumerate(names):
        if i:
            args.append(quoted(", "))
        args.append(escape(name))
    if value:
        args.append(quoted(r" \fI" + escape(value) + r"\fR"))
    if len(args) == 1:
        return ".B " + args[0]
    return ".BR " + " ".join(args)


def option_items(lines):
    """The lines of an option list of --help as tagged paragraphs."""
    out = []
    for line in lines:
        indent = len(line) - len(line.lstrip())
        if indent < 12 and line.lstrip().startswith("-"):
            parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
            spec, description = parts[0], parts[1] if len(parts) > 1 else ""
            out += [".TP", option_tag(spec)]
            if description.strip():
                out.append(text_line(escape(description)))
        else:
            out.append(text_line(escape(line)))
    return out


def split_row(line):
    cells = line.strip().strip("|").split("|")
    return [c.strip() for c in cells]


def page(manual, version, date):
    lines = manual.splitlines()
    title = next((l for l in lines if l.startswith("# ")), "")
    m = re.fullmatch(r"# (\S+)\((\d)\)", title)
    if not m:
        sys.exit("manpage.py: the manual's first heading must be `# NAME(SECTION)`")
    out = [f'.TH {m.group(1).upper()} {m.group(2)} "{date}" "Pelmora {version}" "User Commands"',
           r'.\" Made by scripts/manpage.py from docs/manual.md; edit that file, not this one.',
           r".\" File names and options are not to be broken at a hyphen.",
           ".nh"]
    i, n = 0, len(lines)
    paragraph_due = False

    def start_paragraph():
        nonlocal paragraph_due
        if paragraph_due:
            out.append(".PP")
        paragraph_due = False

    while i < n:
        line = lines[i]
        if line.startswith("# ") or not line.strip():
            i += 1
            continue
        if line.startswith("<!--"):
            options = re.fullmatch(r"<!-- begin options: (.*) -->", line)
            while not lines[i].rstrip().endswith("-->"):
                i += 1
            i += 1
            if options:
                body = []
                while not lines[i].startswith("<!-- end options:"):
                    if not lines[i].startswith("```"):
                        body.append(lines[i])
                    i += 1
                i += 1
                out += option_items(body)
                paragraph_due = True
            continue
        if line.startswith("## "):
            out.append(".SH " + quoted(escape(line[3:].strip()).upper()) if " " in line[3:].strip() else
                       ".SH " + escape(line[3:].strip()).upper())
            paragraph_due = False
            i += 1
            continue
        if line.startswith("### "):
            out.append(".SS " + quoted(inline(line[4:].strip())))
            paragraph_due = False
            i += 1
            continue
        if line.startswith("```"):
            start_paragraph()
            out += [".RS 2", ".nf"]
            i += 1
            while not lines[i].startswith("```"):
                kept = escape(lines[i].rstrip())  # as it stands, leading blanks and all
                out.append(r"\&" + kept if kept[:1] in (".", "'") else kept)
                i += 1
            i += 1
            out += [".fi", ".RE"]
            paragraph_due = True
            continue
        if line.startswith("|"):
            rows = []
            while i < n and lines[i].startswith("|"):
                rows.append(split_row(lines[i]))
                i += 1
            body = [r for r in rows[1:] if not all(re.fullmatch(r":?-+:?", c) for c in r)]
            for row in body:
                out += [".TP", text_line(inline(row[0])), text_line(inline(" ".join(row[1:])))]
            paragraph_due = True
            continue
        item = re.match(r"(- |\d+\. )", line)
        if item:
            mark = r"\(bu" if item.group(1) == "- " else item.group(1).strip()
            text = [line[len(item.group(1)):]]
            i += 1
            while i < n and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i].strip())
                i += 1
            out.append(f".IP {mark} {2 if item.group(1) == '- ' else 4}")
            out += [text_line(roff) for roff in inline("\n".join(text)).split("\n")]
            paragraph_due = True
            continue
        start_paragraph()
        text = []
        while i < n and lines[i].strip() and not re.match(r"(#|```|\||- |\d+\. |<!--)", lines[i]):
            text.append(lines[i])
            i += 1
        # Inline code may run from one line on to the next, as in Markdown.
        out += [text_line(roff) for roff in inline("\n".join(text)).split("\n")]
        paragraph_due = True
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("action", choices=["page", "refresh", "check"])
    parser.add_argument("manual", type=Path)
    parser.add_argument("--cli")
    parser.add_argument("--version")
    parser.add_argument("--date")
    parser.add_argument("-o", "--output", type=Path)
    a = parser.parse_args()
    manual = a.manual.read_text(encoding="utf-8")
    if a.action == "page":
        if not (a.version and a.date and a.output):
            parser.error("page needs --version, --date and -o")
        a.output.write_text(page(manual, a.version, a.date), encoding="utf-8")
        return 0
    if not a.cli:
        parser.error(f"{a.action} needs --cli")
    wanted = refreshed(manual, help_lists(a.cli))
    if a.action == "refresh":
        if wanted != manual:
            a.manual.write_text(wanted, encoding="utf-8")
            print(f"manpage.py: refreshed the option blocks of {a.manual}")
        return 0
    if wanted != manual:
        sys.stdout.writelines(difflib.unified_diff(manual.splitlines(True), wanted.splitlines(True),
                                                   str(a.manual), "pelmora-cli --help"))
        print(f"manpage.py: the option blocks of {a.manual} are not those of --help; refresh them with\n"
              "  cmake --build --preset native --target manual-options")
        return 1
    print(f"manpage.py: the option blocks of {a.manual} are those of --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
