#!/usr/bin/env python3
"""Makes a manual page (man(7) macros) from its text source.

    manpage.py [--version V] SOURCE.1.md OUTPUT.1

The source is a small subset of Markdown:

    % NAME(SECTION) | header text       first line: the page's title
    # SECTION NAME                      a section (.SH)
    paragraph lines                     joined into one paragraph
    term line                           a tagged paragraph (.TP): the term on
    :   text                            one line, its text on lines that start
                                        with ':' and go on indented
    - item                              a bulleted item
        literal text                    four blanks: shown as written (.nf)

In running text `code` is set in bold and *words* in italics. Anything the
formatter would read as a request (a leading '.' or "'") or an escape
(a backslash) is escaped.
"""

import argparse
import re
import sys


class SourceError(Exception):
    pass


def escape(text):
    text = text.replace("\\", "\\e")
    # A hyphen in running text may be broken; options and names keep theirs.
    text = text.replace("-", "\\-")
    return text


def inline(text):
    out = []
    pos = 0
    for m in re.finditer(r"`([^`]+)`|\*([^*\s][^*]*)\*", text):
        out.append(escape(text[pos:m.start()]))
        if m.group(1) is not None:
            out.append("\\fB" + escape(m.group(1)) + "\\fR")
        else:
            out.append("\\fI" + escape(m.group(2)) + "\\fR")
        pos = m.end()
    out.append(escape(text[pos:]))
    line = "".join(out)
    if line.startswith(".") or line.startswith("'"):
        line = "\\&" + line
    return line


def convert(lines, version):
    if not lines or not lines[0].startswith("% "):
        raise SourceError("line 1: the title line '% NAME(SECTION) | header' is missing")
    m = re.match(r"% (\S+)\((\d)\)\s*\|\s*(.+)$", lines[0])
    if not m:
        raise SourceError("line 1: expected '% NAME(SECTION) | header', got %r" % lines[0])
    name, section, header = m.groups()
    # Left-justified and unhyphenated: paths and option names stay whole.
    out = ['.TH "%s" "%s" "" "Vudurorir %s" "%s"' % (name.upper(), section, version, header), ".nh", ".ad l"]
    paragraph = []
    literal = []
    state = {"term": False}

    def flush_paragraph():
        if paragraph:
            out.extend(inline(p) for p in paragraph)
            paragraph.clear()

    def flush_literal():
        if literal:
            while literal and not literal[-1].strip():
                literal.pop()
            out.append(".IP")
            out.append(".nf")
            for x in literal:
                x = escape(x)
                out.append("\\&" + x if x.startswith(".") or x.startswith("'") else x)
            out.append(".fi")
            literal.clear()

    sections = 0
    for number, raw in enumerate(lines[1:], start=2):
        line = raw.rstrip("\n")
        if line.startswith("    ") and not state["term"]:
            flush_paragraph()
            literal.append(line[4:])
            continue
        if literal and not line.strip():
            literal.append("")
            continue
        flush_literal()
        stripped = line.strip()
        if not stripped:
            flush_paragraph()
            state["term"] = False
            if out[-1] != ".PP" and not out[-1].startswith(".SH"):
                out.append(".PP")
            continue
        if line.startswith("# "):
            flush_paragraph()
            if out[-1] == ".PP":
                out.pop()
            out.append('.SH "%s"' % line[2:].strip().upper())
            sections += 1
            state["term"] = False
            continue
        if sections == 0:
            raise SourceError("line %d: text before the first section" % number)
        if line.startswith(":   "):
            if not paragraph and not state["term"]:
                raise SourceError("line %d: a ':' line needs a term line before it" % number)
            if not state["term"]:
                term = paragraph.pop()
                flush_paragraph()
                if out[-1] == ".PP":
                    out.pop()
                out.append(".TP")
                out.append(inline(term))
                state["term"] = True
            out.append(inline(line[4:].strip()))
            continue
        if state["term"] and line.startswith("    "):
            out.append(inline(stripped))
            continue
        if line.startswith("- "):
            flush_paragraph()
            if out[-1] == ".PP":
                out.pop()
            out.append(".IP \\(bu 2")
            out.append(inline(line[2:].strip()))
            continue
        if state["term"]:
            raise SourceError("line %d: a term's text goes on lines that start with ':' or four blanks" % number)
        paragraph.append(stripped)
    flush_paragraph()
    flush_literal()
    while out[-1] == ".PP":
        out.pop()
    if sections == 0:
        raise SourceError("no section")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Make a manual page from its text source.")
    parser.add_argument("--version", default="")
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args()
    try:
        with open(args.source, encoding="utf-8") as f:
            lines = f.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        page = convert(lines, args.version)
    except (OSError, UnicodeDecodeError) as e:
        sys.exit("manpage.py: %s: %s" % (args.source, e))
    except SourceError as e:
        sys.exit("manpage.py: %s: %s" % (args.source, e))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
