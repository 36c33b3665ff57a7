#!/usr/bin/env python3
"""Checks that every file path and relative link in the Markdown files exists.

Reads every tracked *.md file and reports, as "file:line: what", each
  - relative Markdown link ([text](path), [text](path#heading), [name]: path)
    whose file is not in the checkout, or whose heading is not in the linked
    Markdown file;
  - path named in backticks, or in a shell block, that names no tracked file
    or folder.
A word counts as a path when it has a "/" and its first folder is one of
the checkout's, or its name ends in a source extension (SOURCE_EXTENSIONS);
a bare name with such an extension must be the name of some tracked file.
Paths resolve against the Markdown file's folder, the checkout's root and
src/ (the include root, as the includes write them).
Not paths: URLs, absolute paths (/usr/bin/zorbel, /etc/zorbel/...: the
installed system), Windows paths, paths under build/ or build-*/ (what a
build makes), globs and placeholders (*_common.cc, fuzz/seeds/<name>/),
command options and words of other blocks (JSON, XML, JavaScript, batch).

Usage: check-doc-paths.py [repository root]. Exits 1 when anything is
missing.
"""
import pathlib
import re
import subprocess
import sys

SOURCE_EXTENSIONS = {".cc", ".h", ".py", ".sh", ".cmake", ".md", ".nsi"}
# Other extensions that make a word with a "/" a path.
PATH_EXTENSIONS = SOURCE_EXTENSIONS | {".txt", ".xml", ".json", ".service", ".yml", ".toml"}
# Fenced blocks whose words are commands (checked) rather than data.
SHELL_BLOCKS = {"", "sh", "bash", "shell", "console"}
# Characters that make a word a glob, a placeholder or a command fragment.
NOT_A_PATH = re.compile(r"[*?<>\[\]{}$%|=\\,;()'\"]|\.\.\.|^-")
PATH_WORD = re.compile(r"^[A-Za-z0-9_.+@-]+(/[A-Za-z0-9_.+@-]+)*/?$")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s+(\S+)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)
FENCE = re.compile(r"^\s*(```+|~~~+)\s*([\w+-]*)")
URL = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def tracked(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                         capture_output=True).stdout.decode()
    files = {f for f in out.split("\0") if f}
    folders = set()
    for f in files:
        parts = f.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]))
    return files, folders


def slug(heading):
    """GitHub's anchor for a heading: lower case, no punctuation, - for blanks."""
    text = re.sub(r"`|\*\*|__", "", heading.strip().lower())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return "".join(c for c in text if c.isalnum() or c in " -_").replace(" ", "-")


def anchors(path):
    found, fenced = set(), False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            base = slug(line.lstrip("#"))
            name, n = base, 1
            while name in found:
                name, n = f"{base}-{n}", n + 1
            found.add(name)
    return found


class Checker:
    def __init__(self, root):
        self.root = root
        self.files, self.folders = tracked(root)
        self.names = {pathlib.PurePosixPath(f).name for f in self.files}
        self.top = {p.split("/")[0] for p in self.files | self.folders if "/" in p}
        self.problems = []

    def exists(self, rel):
        rel = rel.rstrip("/")
        return rel in self.files or rel in self.folders

    def resolve(self, md, word):
        """The checkout path word names from md, or None."""
        here = pathlib.PurePosixPath(md).parent
        for base in (here, pathlib.PurePosixPath("."), pathlib.PurePosixPath("src")):
            candidate = (base / word).as_posix()
            parts = []
            for p in candidate.split("/"):
                if p == "..":
                    if not parts:
                        break
                    parts.pop()
                elif p not in ("", "."):
                    parts.append(p)
            else:
                rel = "/".join(parts)
                if rel and self.exists(rel):
                    return rel
        return None

    def report(self, md, number, what):
        self.problems.append((md, number, what))

    def check_word(self, md, number, word):
        word = word.rstrip(".:!?")  # sentence punctuation after a path
        if not word or URL.match(word) or NOT_A_PATH.search(word) or not PATH_WORD.match(word):
            return
        if word.startswith(("/", "~")):
            return  # the installed system
        first = word.split("/")[0]
        if first == "build" or first.startswith("build-"):
            return  # made by a build
        suffix = pathlib.PurePosixPath(word.rstrip("/")).suffix
        if "/" in word:
            if first not in self.top and first not in ("..", ".") and suffix not in PATH_EXTENSIONS:
                return  # application/json, HTTP/1.1, 192.168.1.0/24, base/
            if self.resolve(md, word) is None:
                self.report(md, number, f"no such file or folder: {word}")
        elif suffix in SOURCE_EXTENSIONS and word not in self.names:
            self.report(md, number, f"no tracked file named {word}")

    def check_link(self, md, number, target):
        """Links resolve against their file's folder only, as a browser reads them."""
        if URL.match(target) or target.startswith(("/", "//")):
            return
        path, _, anchor = target.partition("#")
        rel = md
        if path:
            parts = []
            for p in (pathlib.PurePosixPath(md).parent / path).as_posix().split("/"):
                if p == "..":
                    if not parts:
                        break
                    parts.pop()
                elif p not in ("", "."):
                    parts.append(p)
            else:
                rel = "/".join(parts)
            if not self.exists(rel):
                self.report(md, number, f"link to a missing file: {target}")
                return
        if anchor and rel.endswith(".md") and anchor not in anchors(self.root / rel):
            self.report(md, number, f"link to a missing heading: {target}")

    def check_prose(self, md, first, lines):
        """One paragraph outside fenced blocks: its links and code spans."""
        text = "\n".join(lines)
        for k, line in enumerate(lines):
            for target in LINK.findall(line):
                self.check_link(md, first + k, target)
            reference = REFERENCE.match(line)
            if reference:
                self.check_link(md, first + k, reference.group(1))
        for span in CODE_SPAN.finditer(text):
            for word in re.finditer(r"\S+", span.group(2)):
                number = first + text.count("\n", 0, span.start(2) + word.start())
                self.check_word(md, number, word.group())

    def check_file(self, md):
        fence, language = None, ""
        paragraph, first = [], 0
        text = (self.root / md).read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            opened = FENCE.match(line)
            if fence is not None:
                if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence):
                    fence = None
                elif language in SHELL_BLOCKS:
                    for word in line.split():
                        if word.startswith("#"):
                            break  # a comment
                        self.check_word(md, number, word)
                continue
            if opened or not line.strip():
                self.check_prose(md, first, paragraph)
                paragraph = []
                if opened:
                    fence, language = opened.group(1), opened.group(2).lower()
                continue
            if not paragraph:
                first = number
            paragraph.append(line)
        self.check_prose(md, first, paragraph)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent)
    checker = Checker(root)
    for md in sorted(f for f in checker.files if f.endswith(".md")):
        checker.check_file(md)
    for md, number, what in sorted(checker.problems):
        print(f"{md}:{number}: {what}")
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main())
