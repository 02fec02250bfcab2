#!/usr/bin/env python3
"""Every link and picture of the project's Markdown documents leads to something that exists.

    scripts/check_links.py SOURCE_DIR

Reads README.md, CONTRIBUTING.md, CHANGELOG.md, docs/*.md, examples/*.md and bench/*.md. A
relative link must name a file or folder of the source tree (from the document's own folder), and
its `#anchor`, where it has one, a heading of that document (as GitHub spells anchors). Web
addresses are not fetched. Exit code 1 lists every broken link.
"""
import re
import sys
from pathlib import Path

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def anchors(path):
    """The anchors of a document's headings."""
    found = set()
    for line in FENCE.sub("", path.read_text(encoding="utf-8")).splitlines():
        if line.startswith("#"):
            text = line.lstrip("#").strip().lower()
            found.add(re.sub(r"[^\w\- ]", "", text).replace(" ", "-"))
    return found


def main():
    root = Path(sys.argv[1]).resolve()
    documents = [root / name for name in ("README.md", "CONTRIBUTING.md", "CHANGELOG.md")]
    for folder in ("docs", "examples", "bench"):
        documents += sorted((root / folder).glob("*.md"))
    broken, links = [], 0
    for document in documents:
        if not document.exists():
            continue
        text = FENCE.sub("", document.read_text(encoding="utf-8"))
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            links += 1
            name, _, anchor = target.partition("#")
            aimed = (document.parent / name).resolve() if name else document
            where = f"{document.relative_to(root)}: {target}"
            if root not in aimed.parents and aimed != root:
                broken.append(f"{where} leads out of the source tree")
            elif not aimed.exists():
                broken.append(f"{where} leads to nothing")
            elif anchor and aimed.suffix == ".md" and anchor not in anchors(aimed):
                broken.append(f"{where}: no heading #{anchor} there")
    for line in broken:
        print(line)
    print(f"check_links: {links} links in {len(documents)} documents, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
