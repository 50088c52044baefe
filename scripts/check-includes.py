#!/usr/bin/python3
"""Checks every #include of the source tree against the include edges listed in README.md.

The list sits in the README's layout section between the markers <!-- include-edges --> and
<!-- /include-edges -->, one line per rule:

    tabs/                -> platform/, instrument/
    accounts/, shell/    -> platform/                (planned)

A file belongs to the longest folder on the left that contains it; it may include its own folder,
the standard library and what its line names on the right: folders, `libraries` (headers from
outside the repository, which only platform/ wraps) or `anything`. A folder is its own files and
those of its subfolders that have no line of their own (platform/render/ without
platform/render/gl/); `platform/**` names the whole tree. A folder of the source tree with C++
files and no line fails too, so a new folder has to be placed in the list.

The includes between folders must also form no cycle, whatever the lines allow: two folders that
include each other, or a longer loop, fail with an include for each step. Folders that may include
anything are left out of that: they are leaves, since no other line can name them.

Prints one line per offending include (file:line: folder A may not include B) and exits 1 if
there is any.

    check-includes.py [--root DIR]
"""

import argparse
import os
import pathlib
import re
import sys

BEGIN = "<!-- include-edges -->"
END = "<!-- /include-edges -->"
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx"}
SKIPPED_TOP = {"build", "out"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# The C++ standard library (through C++23), C headers in their <cname> form only.
STANDARD = set(
    """
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution expected filesystem flat_map
    flat_set format forward_list fstream functional future generator initializer_list iomanip
    ios iosfwd iostream istream iterator latch limits list locale map mdspan memory
    memory_resource mutex new numbers numeric optional ostream print queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span spanstream sstream
    stack stacktrace stdexcept stdfloat stop_token streambuf string string_view syncstream
    system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
    valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    """.split()
)


class Rules:
    def __init__(self, lines):
        # folder -> (allowed folders, libraries allowed, anything allowed)
        self.rules = {}
        for number, line in lines:
            text = line.strip()
            if not text:
                continue
            text = re.sub(r"\(planned\)\s*$", "", text).strip()
            if "->" not in text:
                raise ValueError(f"README.md:{number}: an include edge needs '->': {text}")
            left, right = text.split("->", 1)
            sources = [folder(t) for t in re.split(r"[,\s]+", left) if t]
            targets = [t for t in re.split(r"[,\s]+", right) if t]
            allowed = {target(t) for t in targets if t not in ("libraries", "anything")}
            for source in sources:
                if source in self.rules:
                    raise ValueError(f"README.md:{number}: {source} is listed twice")
                self.rules[source] = (allowed, "libraries" in targets, "anything" in targets)

    def owner(self, path):
        """The longest listed folder that holds `path`, or None."""
        best = None
        for source in self.rules:
            if path.startswith(source) and (best is None or len(source) > len(best)):
                best = source
        return best

    def allows(self, source, path):
        """Whether folder `source` may include the repository file `path`."""
        owner = self.owner(path)
        allowed = self.rules[source][0]
        for a in allowed:
            if a.endswith("/**") and path.startswith(a[: -len("**")]):
                return True
        return owner == source or owner in allowed


def folder(token):
    return token.strip("`").rstrip("/") + "/"


def target(token):
    """A folder on the right: `X/**` is kept as such, for the whole tree under X."""
    token = token.strip("`")
    if token.endswith("/**"):
        return folder(token[: -len("**")]) + "**"
    return folder(token)


def read_edges(readme):
    lines = readme.read_text(encoding="utf-8").splitlines()
    try:
        start = lines.index(BEGIN)
        end = lines.index(END, start)
    except ValueError:
        raise ValueError(f"{readme}: no {BEGIN} ... {END} block") from None
    return Rules((i + 1, lines[i]) for i in range(start + 1, end))


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = pathlib.Path(dirpath).relative_to(root)
        dirnames[:] = sorted(
            d
            for d in dirnames
            if not d.startswith(".")
            and not (rel == pathlib.Path(".") and d in SKIPPED_TOP)
            and not (pathlib.Path(dirpath, d, "CMakeCache.txt").exists())
        )
        for name in sorted(filenames):
            if pathlib.Path(name).suffix in SOURCE_SUFFIXES:
                yield (rel / name).as_posix()


def target_of(root, path, bracket, header):
    """The repository path an include names, or None for a header from outside."""
    top = header.split("/", 1)[0]
    if "/" in header and top not in SKIPPED_TOP and (root / top).is_dir():
        return header
    if bracket == '"':
        local = ((root / path).parent / header).resolve()
        if local.exists() and local.is_relative_to(root):
            return local.relative_to(root).as_posix()
    return None


def top_folder(path):
    return path.split("/", 1)[0] + "/" if "/" in path else "./"


def check(root, rules):
    problems = []
    unlisted = set()
    arrows = {}  # (folder, folder) -> the first include that makes it
    for path in sources(root):
        source = rules.owner(path)
        if source is None:
            if top_folder(path) not in unlisted:  # said once per folder
                unlisted.add(top_folder(path))
                problems.append(f"{path}:1: folder {top_folder(path)} has no include edges")
            continue
        _, libraries, anything = rules.rules[source]
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, header = match.groups()
            shown = f"<{header}>" if bracket == "<" else f'"{header}"'
            target = target_of(root, path, bracket, header)
            if target is not None:
                owner = rules.owner(target) or top_folder(target)
                # A folder that may include anything is a leaf: no folder with rules includes it.
                if owner != source and not anything:
                    arrows.setdefault((source, owner), f"{path}:{number}")
            if anything:
                continue
            if target is None:
                if (bracket == "<" and header in STANDARD) or libraries:
                    continue
                problems.append(
                    f"{path}:{number}: folder {source} may not include outside header {shown}"
                )
                continue
            if rules.allows(source, target):
                continue
            problems.append(f"{path}:{number}: folder {source} may not include {owner} ({shown})")
    return problems + cycles(arrows)


def cycles(arrows):
    """One line per folder cycle in the include arrows, naming an include for each step."""
    graph = {}
    for a, b in arrows:
        graph.setdefault(a, set()).add(b)
    problems = []
    seen = set()  # cycles already said, by their folders
    state = {}  # folder -> 1 while on the path, 2 when done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                loop = path[path.index(nxt) :] + [nxt]
                key = frozenset(loop)
                if key not in seen:
                    seen.add(key)
                    steps = ", ".join(
                        f"{loop[i]} -> {loop[i + 1]} ({arrows[(loop[i], loop[i + 1])]})"
                        for i in range(len(loop) - 1)
                    )
                    problems.append(f"{arrows[(loop[0], loop[1])]}: include cycle: {steps}")
            elif state.get(nxt) is None:
                visit(nxt)
        path.pop()
        state[node] = 2

    for node in sorted(graph):
        if state.get(node) is None:
            visit(node)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = pathlib.Path(__file__).resolve().parent.parent
    parser.add_argument("--root", type=pathlib.Path, default=here)
    args = parser.parse_args()
    root = args.root.resolve()
    try:
        rules = read_edges(root / "README.md")
    except ValueError as e:
        print(e, file=sys.stderr)
        return 2
    problems = check(root, rules)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
