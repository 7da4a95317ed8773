#!/usr/bin/env python3
"""Finds sources that share a unity batch and define file-local functions of one name. Prints each such
pair as BATCH: NAME in both A:LINE (SIGNATURE) and B:LINE (SIGNATURE), and exits 1 when there is one.

    check_unity.py --build DIR [--root DIR] [--whole-target]

A unity build compiles a batch of sources as one translation unit (CMake writes each batch of a
target as CMakeFiles/<target>.dir/Unity/unity_N_cxx.cxx, a list of #include lines of its sources).
There the anonymous namespaces of all its sources are one namespace: two functions of one name and
signature fail to compile, and two of one name and different parameters become overloads, so that
a call in one source can bind to the other source's function without a word. This reads the
batches of a build folder (those its compile_commands.json still names, when it has one) and, in
each, every function defined with internal linkage (inside `namespace {`, or `static`, at namespace
scope; templates too) by each source, keyed by its named enclosing namespaces and its name. A
using-declaration at namespace scope (`using other::name;`) counts as well, but two of one function
do not clash. Declarations, calls, class members and functions or lambdas inside other functions do
not count.

With --whole-target every pair of batched sources of one target counts, not only those of one
batch: adding a source to a target shifts every later source to another batch.

The sources are parsed by a heuristic: comments, string and character literals and preprocessor
lines are dropped, braces are tracked, and a definition is a declaration at namespace scope whose
body follows its parameter list. Code that a macro writes is not seen.
"""
import argparse
import glob
import json
import os
import re
import sys

TOKEN = re.compile(
    r"""(?P<ident>[A-Za-z_]\w*)
      | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<punct>::|->\*?|\.\.\.|<=>|<<=|>>=|<<|>>|<=|>=|==|!=|&&|\|\||\+\+|--|[-+*/%^&|!=]=|\#\#|[^\s\w])
    """, re.VERBOSE)

CLASS_KEYS = {"class", "struct", "union", "enum"}
# Words that may stand right before a parenthesis at namespace scope without naming a function.
NOT_NAMES = {
    "alignas", "alignof", "decltype", "noexcept", "requires", "sizeof", "static_assert", "throw",
    "__attribute__", "__declspec", "typeid", "return", "if", "while", "for", "switch", "catch",
    "void", "bool", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "auto",
    "explicit", "operator", "co_await", "co_return", "co_yield", "typename", "template",
}


def digit_separator(text, i):
    """Whether the quote at text[i] separates the digits of a number (1'000) rather than opening a
    character literal (U'x')."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_."):
        start -= 1
    return start < i and (text[start].isdigit() or text[start] == ".")


SPECIAL = re.compile(r"""//|/\*|(?<![\w])(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\(|"|'|\#""")


def strip_code(text):
    """The text with comments, literals and preprocessor lines blanked out (newlines kept, so that
    line numbers stay). A string literal becomes "" and a character literal ''."""
    out = []
    i = 0
    n = len(text)
    while True:
        match = SPECIAL.search(text, i)
        if not match:
            out.append(text[i:])
            break
        at = match.start()
        out.append(text[i:at])
        found = match.group(0)
        if found == "#":
            if text[text.rfind("\n", 0, at) + 1:at].strip():
                out.append("#")  # not a preprocessor line (## or # inside a macro's use)
                i = at + 1
                continue
            # A preprocessor line, with its continuations and the comments on it.
            end = at
            while end < n and text[end] != "\n":
                if text.startswith("/*", end):
                    close = text.find("*/", end + 2)
                    end = n if close < 0 else close + 2
                elif text.startswith("\\\n", end):
                    end += 2
                else:
                    end += 1
        elif found == "//":
            # To the end of the line; a line comment ending in a backslash goes on to the next.
            end = at
            while end < n and text[end] != "\n":
                end += 2 if text.startswith("\\\n", end) else 1
            out.append(" ")
        elif found == "/*":
            close = text.find("*/", at + 2)
            end = n if close < 0 else close + 2
            out.append(" ")
        elif match.group("delim") is not None:
            close = ")" + match.group("delim") + '"'
            end = text.find(close, match.end())
            end = n if end < 0 else end + len(close)
            out.append('""')
        elif found == "'" and digit_separator(text, at):
            out.append("'")
            i = at + 1
            continue
        else:
            # A string or character literal (a prefix such as u8 or L stays before it as a word).
            end = at + 1
            while end < n and text[end] != found and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            if end < n and text[end] == found:
                end += 1
            out.append(found + found)
        out.append("\n" * text.count("\n", at, end))
        i = end
    return "".join(out)


def tokens_of(text):
    """The tokens of stripped code as (text, line) pairs."""
    found = []
    line = 1
    position = 0
    for match in TOKEN.finditer(text):
        line += text.count("\n", position, match.start())
        position = match.start()
        found.append((match.group(0), line))
    return found


class Definition:
    """A function defined with internal linkage, or a using-declaration (`using a::f;`) that brings a
    name into a namespace as one (`target` is then the name it brings)."""

    def __init__(self, namespace, name, line, signature, target=None):
        self.namespace = namespace  # the named enclosing namespaces, as "a::b" ("" at the top)
        self.name = name
        self.line = line
        self.signature = signature
        self.target = target

    def clashes_with(self, other):
        # Two using-declarations of one function declare the same thing.
        return not (self.target and self.target == other.target)

    def key(self):
        return (self.namespace, self.name)

    def qualified(self):
        return f"{self.namespace}::{self.name}" if self.namespace else self.name


def skip_template_heads(statement):
    """The statement without its leading `template <...>` heads (and `export`)."""
    i = 0
    while i < len(statement):
        word = statement[i][0]
        if word == "export":
            i += 1
            continue
        if word != "template" or i + 1 >= len(statement) or statement[i + 1][0] != "<":
            break
        depth = 0
        parens = 0
        i += 1
        while i < len(statement):
            word = statement[i][0]
            if word in ("(", "[", "{"):
                parens += 1
            elif word in (")", "]", "}"):
                parens -= 1
            elif parens == 0 and word == "<":
                depth += 1
            elif parens == 0 and word in (">", ">>"):
                depth -= len(word)
                if depth <= 0:
                    i += 1
                    break
            i += 1
    return statement[i:]


def top_level(statement):
    """Yields (index, token) of the tokens outside any (), [] or <> of the statement, each group
    standing for itself by its opening token."""
    depth = []
    previous = None
    for index, (word, _) in enumerate(statement):
        if not depth:
            yield index, word
        if word in ("(", "["):
            depth.append(word)
        elif word == "<" and previous is not None and (re.match(r"\w", previous) or previous == ">") \
                and previous not in ("operator",) and not re.match(r"\d", previous):
            depth.append(word)
        elif word == ")" or word == "]":
            while depth and depth[-1] == "<":
                depth.pop()
            if depth:
                depth.pop()
        elif word in (">", ">>") and depth and depth[-1] == "<":
            for _ in range(len(word)):
                if depth and depth[-1] == "<":
                    depth.pop()
        previous = word


def classify(statement):
    """What a `{` at the end of a namespace-scope statement opens: ("namespace", name or None),
    ("linkage",), ("class",), ("function", name, is_static, signature, line), ("body",) for a
    function not named here (a member's, or one a macro writes) or ("other",)."""
    words = [word for word, _ in statement]
    if words and words[0] == "inline":
        words = words[1:]
    if words and words[0] == "namespace":
        name = "::".join(word for word in words[1:] if word not in ("::", "inline")) or None
        return ("namespace", name)
    if len(words) == 2 and words[0] == "extern" and words[1] == '""':
        return ("linkage",)
    body = skip_template_heads(statement)
    level = list(top_level(body))
    level_words = [word for _, word in level]
    if "=" in level_words:
        return ("other",)
    for at, (index, word) in enumerate(level):
        if word in CLASS_KEYS:
            # A class body follows its name (and bases); a class key before a function's name is
            # an elaborated return type.
            rest = level_words[at + 1:]
            if "(" not in rest or (":" in rest and rest.index(":") < rest.index("(")):
                return ("class",)
            break
    for at, (index, word) in enumerate(level):
        if word != "(" or at == 0:
            continue
        name_index = level[at - 1][0]
        name = body[name_index][0]
        if name_index >= 1 and body[name_index - 1][0] == "operator":
            # operator== and the like: `operator` and the operator's token.
            name_index -= 1
            name = "operator" + name
        elif name in (">", ">>"):
            # A template's arguments between the name and its parameters (a specialisation).
            depth = 0
            j = name_index
            while j > 0:
                word = body[j][0]
                if word in (">", ">>"):
                    depth += len(word)
                elif word == "<":
                    depth -= 1
                    if depth <= 0:
                        break
                j -= 1
            name_index = j - 1
            name = body[name_index][0] if name_index >= 0 else ""
        if not name.startswith("operator") and (not re.match(r"[A-Za-z_]\w*$", name) or name in NOT_NAMES):
            continue
        if name_index >= 1 and body[name_index - 1][0] in ("::", "~", "."):
            return ("body",)  # a member defined outside its class, or a qualified name
        if name_index == 0:
            return ("body",)  # a macro that opens a function (TEST(a, b) { ... })
        specifiers = [w for w, _ in body[:name_index]]
        # The name and its parameter list, for the message.
        end = index
        depth = 0
        while end < len(body):
            depth += {"(": 1, ")": -1}.get(body[end][0], 0)
            end += 1
            if depth == 0:
                break
        signature = " ".join(w for w, _ in body[name_index:end])
        signature = re.sub(r" ?(::|[(<\[]) ?", r"\1", signature)
        signature = re.sub(r" ([)>\],&*])", r"\1", signature)
        return ("function", name, "static" in specifiers, signature, body[name_index][1])
    if "(" in level_words:
        return ("body",)
    return ("other",)


def member_initialiser(statement):
    """Whether a `{` after the statement initialises a member or base in a constructor's initialiser
    list (`: a_{1}`) rather than opening its body (which follows a `)` or a `}`)."""
    if not statement or not re.match(r"\w|>", statement[-1][0]):
        return False
    level = [word for _, word in top_level(skip_template_heads(statement))]
    for at, word in enumerate(level[:-1]):
        if word == "(":
            rest = level[at + 1:]
            while rest and rest[0] in ("noexcept", "("):
                rest = rest[1:]
            if rest and rest[0] == ":":
                return True
    return False


def definitions(text):
    """The functions with internal linkage that a source defines at namespace scope (and its
    using-declarations there), and how many braces do not pair up (0 when they balance)."""
    found = []
    # Each scope: ("namespace", name or None), ("linkage",) or ("skip",) for any other braces.
    scopes = []
    statement = []
    skip_depth = 0  # braces open inside a skipped scope
    paren_depth = 0
    stray_closers = 0
    for word, line in tokens_of(strip_code(text)):
        if skip_depth:
            if word == "{":
                skip_depth += 1
            elif word == "}":
                skip_depth -= 1
            continue
        if word == "{":
            if paren_depth:
                skip_depth = 1  # braces inside an expression: an initialiser or a lambda
                statement.append((word, line))
                statement.append(("}", line))
                continue
            kind = ("other",) if member_initialiser(statement) else classify(statement)
            if kind[0] in ("namespace", "linkage"):
                scopes.append(kind)
                statement = []
            elif kind[0] in ("function", "body"):
                # A function's body (or a macro's that writes one): the statement ends with it.
                anonymous = any(s[0] == "namespace" and s[1] is None for s in scopes)
                if kind[0] == "function" and (anonymous or kind[2]):
                    namespace = "::".join(s[1] for s in scopes if s[0] == "namespace" and s[1])
                    found.append(Definition(namespace, kind[1], kind[4], kind[3]))
                skip_depth = 1
                statement = []
            else:
                # A class body or an initialiser: the statement ends at its `;`.
                skip_depth = 1
                statement.append((word, line))
                statement.append(("}", line))
            continue
        if word == "}":
            if scopes:
                scopes.pop()
            else:
                stray_closers += 1
            statement = []
            paren_depth = 0
            continue
        if word in ("(", "["):
            paren_depth += 1
        elif word in (")", "]") and paren_depth:
            paren_depth -= 1
        if word == ";" and not paren_depth:
            words = [w for w, _ in statement]
            if len(words) >= 3 and words[0] == "using" and words[-2] == "::" and "=" not in words \
                    and words[1] != "namespace":
                # A using-declaration at namespace scope: its name takes part in every call after it.
                namespace = "::".join(s[1] for s in scopes if s[0] == "namespace" and s[1])
                target = "".join(w for w in words[1:] if w != "typename")
                found.append(Definition(namespace, words[-1], statement[0][1], "using " + target, target))
            statement = []
            continue
        statement.append((word, line))
    return found, len(scopes) + skip_depth + stray_closers


class Source:
    def __init__(self, path, shown):
        self.path = path
        self.shown = shown
        self._definitions = None
        self.unpaired_braces = 0

    def definitions(self):
        if self._definitions is None:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                self._definitions, self.unpaired_braces = definitions(f.read())
        return self._definitions


UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
UNITY_FILE = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/Unity/unity_(\d+)_cxx\.cxx$")


def batches_of(build):
    """The unity batches of a build folder as (target, batch file, [source paths]), in order."""
    files = glob.glob(os.path.join(build, "**", "CMakeFiles", "*.dir", "Unity", "unity_*_cxx.cxx"),
                      recursive=True)
    database = os.path.join(build, "compile_commands.json")
    if os.path.exists(database):
        # Batches of an earlier configure stay on disk; the compile commands name the current ones.
        with open(database, encoding="utf-8") as f:
            current = {os.path.normpath(os.path.join(entry.get("directory", build), entry["file"]))
                       for entry in json.load(f)}
        files = [path for path in files if os.path.normpath(path) in current]
    found = []
    for path in files:
        relative = os.path.relpath(path, build).replace(os.sep, "/")
        match = UNITY_FILE.search(relative)
        if not match:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            sources = [os.path.normpath(os.path.join(os.path.dirname(path), include))
                       for include in UNITY_INCLUDE.findall(f.read())]
        target = os.path.dirname(os.path.dirname(relative))
        found.append((target, int(match.group(2)), relative, sources))
    found.sort()
    return [(target, relative, sources) for target, _, relative, sources in found]


def clashes(group, sources):
    """The printable clashes between the sources of one group (a batch or a target)."""
    found = []
    seen = {}
    for path in group:
        source = sources[path]
        mine = {}
        for definition in source.definitions():
            mine.setdefault(definition.key(), definition)
        for key, definition in mine.items():
            for other, other_definition in seen.get(key, []):
                if definition.clashes_with(other_definition):
                    found.append((other, other_definition, source, definition))
            seen.setdefault(key, []).append((source, definition))
    return found


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the build folder whose batches are read")
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")),
                        help="the source folder, for the paths printed")
    parser.add_argument("--whole-target", action="store_true",
                        help="report every pair of batched sources of one target, not only of one batch")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    root = os.path.abspath(args.root)
    if not os.path.isdir(build):
        print(f"check_unity: {args.build}: no such folder", file=sys.stderr)
        return 2

    batches = batches_of(build)
    sources = {}

    def shown(path):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        return path if relative.startswith("../") else relative

    for _, _, paths in batches:
        for path in paths:
            if path not in sources:
                if not os.path.exists(path):
                    print(f"check_unity: {path}: a batch names a missing source", file=sys.stderr)
                    return 2
                sources[path] = Source(path, shown(path))

    groups = []
    if args.whole_target:
        targets = {}
        for target, _, paths in batches:
            targets.setdefault(target, []).extend(paths)
        groups = [(target, paths) for target, paths in sorted(targets.items())]
    else:
        groups = [(relative, paths) for _, relative, paths in batches]

    lines = []
    for name, paths in groups:
        for first, first_definition, second, second_definition in clashes(paths, sources):
            lines.append(f"{name}: {first_definition.qualified()} in both {first.shown}:{first_definition.line} "
                         f"({first_definition.signature}) and {second.shown}:{second_definition.line} "
                         f"({second_definition.signature})")
    unbalanced = sorted(source.shown for source in sources.values() if source.unpaired_braces)
    for path in unbalanced:
        lines.append(f"{path}: its braces do not balance as read here; its definitions may be missed")

    for line in lines:
        print(line)
    if lines:
        print(f"{len(lines)} problem(s) in the unity batches of {args.build}", file=sys.stderr)
        return 1
    print(f"{len(sources)} sources in {len(batches)} batches define no file-local function twice"
          + (" in one target" if args.whole_target else " in one batch"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
