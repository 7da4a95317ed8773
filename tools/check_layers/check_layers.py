#!/usr/bin/env python3
"""Checks every project include against the layer order of core/LAYERS. Prints each include that runs
against it as FILE:LINE: FROM -> TO (the included path) and exits 1 when there is one.

    check_layers.py [--root DIR] [--layers FILE] [AS=FILE...]

The sources checked are those under core/<layer>/ and desktop/ of the root, and the test folders named
after a layer (tests/<layer>/); core/CMakeLists.txt is checked too, each library of a layer linking
only the libraries of layers below it. A file's layer is its folder; an included "core/<layer>/...",
"desktop/..." or "tests/<layer>/..." path names the layer it includes from; a quoted path relative to
the including file counts as the project path it reaches. Each AS=FILE argument adds
FILE, checked as if it lay at the relative path AS below the root: that is how a test shows the check
failing on an include it injects.
"""
import argparse
import os
import posixpath
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inc", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:<((?:core|desktop|tests)/[^>]+)>|"([^"]+)")')


class Layers:
    """The order read from a LAYERS file: a rank per layer (peers share one) and any `only` list."""

    def __init__(self, path):
        self.rank = {}
        self.only = {}
        self.peers = {}
        with open(path, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                text = text.split("#", 1)[0].split()
                if not text:
                    continue
                names, only = text, []
                if "only" in text:
                    at = text.index("only")
                    names, only = text[:at], text[at + 1:]
                    if not names or not only:
                        raise ValueError(f"{path}:{number}: 'only' needs a layer before it and paths after it")
                rank = len(set(self.rank.values()))
                for name in names:
                    if name in self.rank:
                        raise ValueError(f"{path}:{number}: layer {name} listed twice")
                    self.rank[name] = rank
                    self.peers[name] = set(names) - {name}
                    if only:
                        self.only[name] = only

    def problem(self, source, target, path=None):
        """Why an include of `path` (of layer `target`) from layer `source` is refused, or None; with no
        path, why a link from one layer to another is."""
        if target not in self.rank:
            return f"{target} is no layer"
        if source == target:
            return None
        if target in self.peers[source]:
            return f"{source} and {target} are side by side"
        if self.rank[target] > self.rank[source]:
            return f"{target} is above {source}"
        if path is not None and source in self.only and path not in self.only[source]:
            return f"{source} takes only {', '.join(self.only[source])} from below"
        return None


def layer_of_path(path, layers):
    """The layer a project path (relative, with '/') belongs to, or None when it is checked by no rule."""
    parts = path.split("/")
    if parts[0] == "core" and len(parts) > 2:
        return parts[1]
    if parts[0] == "desktop":
        return "desktop"
    if parts[0] == "tests" and len(parts) > 2 and parts[1] in layers.rank:
        return parts[1]
    return None


def sources(root, layers):
    """The relative paths of every checked source under the root."""
    tops = [os.path.join(root, "core"), os.path.join(root, "desktop")]
    tops += [os.path.join(root, "tests", name) for name in layers.rank]
    for top in tops:
        for directory, _, files in os.walk(top):
            for name in files:
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def check_file(relative, text, layers):
    """The refused includes of one source, as printable lines."""
    source = layer_of_path(relative, layers)
    if source is None:
        return []
    if source not in layers.rank:
        return [f"{relative}:1: {source} is no layer (add the folder to the layers file)"]
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        path = match.group(1) or match.group(2)
        if match.group(2) and not path.startswith(("core/", "desktop/", "tests/")):
            # A quoted path found beside the including file, in the project's terms.
            path = posixpath.normpath(posixpath.join(posixpath.dirname(relative), path))
        target = layer_of_path(path, layers)
        if target is None:
            continue
        why = layers.problem(source, target, path)
        if why:
            found.append(f"{relative}:{number}: {source} -> {target} ({path}): {why}")
    return found


LIBRARY = re.compile(r"cad_add_library\(\s*(\w+)\s+DIR\s+(\w+)([^)]*)\)")


def check_libraries(root, layers):
    """The links of core/CMakeLists.txt that run against the order, as printable lines."""
    path = os.path.join(root, "core", "CMakeLists.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    libraries = [(m.group(1), m.group(2), m.group(3), m.start()) for m in LIBRARY.finditer(text)]
    layer_of_library = {name: folder for name, folder, _, _ in libraries}
    found = []
    for name, folder, arguments, at in libraries:
        line = text.count("\n", 0, at) + 1
        words = arguments.split()
        deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        for word in words:
            if word in ("EXCLUDE", "SOURCES") and word in deps:
                deps = deps[:deps.index(word)]
        if folder not in layers.rank:
            found.append(f"core/CMakeLists.txt:{line}: {name} builds {folder}, which is no layer")
            continue
        for dep in deps:
            if dep not in layer_of_library:
                continue
            target = layer_of_library[dep]
            if target == folder:
                why = "a layer does not link itself"
            else:
                why = layers.problem(folder, target)
            if why:
                found.append(f"core/CMakeLists.txt:{line}: {name} links {dep}: {why}")
    return found


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--layers", help="the layers file (default: ROOT/core/LAYERS)")
    parser.add_argument("extra", nargs="*", metavar="AS=FILE",
                        help="a further FILE, checked as if it lay at the relative path AS")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    try:
        layers = Layers(args.layers or os.path.join(root, "core", "LAYERS"))
    except (OSError, ValueError) as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2

    found = []
    checked = 0
    for relative in sorted(sources(root, layers)):
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            found += check_file(relative, f.read(), layers)
        checked += 1
    found += check_libraries(root, layers)
    for extra in args.extra:
        relative, separator, path = extra.partition("=")
        if not separator or not relative or not path:
            print(f"check_layers: {extra}: expected AS=FILE", file=sys.stderr)
            return 2
        with open(path, encoding="utf-8", errors="replace") as f:
            found += check_file(relative, f.read(), layers)
        checked += 1

    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer order", file=sys.stderr)
        return 1
    print(f"{checked} files follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
