#!/usr/bin/env python3
"""Writes one completeness probe per installed header of KorFileIO3.

    public_types.py <include root> <output directory>

For every header under the include root (the installed include/KorFileIO3), the probe
<output directory>/<name>.cpp includes that header alone (twice, for its guard) and takes
`sizeof` of every type the header names but might leave incomplete:

- every class, struct or union that it declares without defining it (forward declarations,
  friend declarations, elaborated names such as `struct X*` in a parameter);
- the type of every parameter of the functions it declares at namespace or class scope, where
  that type is a class-like name (qualified, or upper camel case; built-in and std:: types
  are left out).

Each `sizeof` stands in the scope where the header wrote the name, so it resolves the same
way. An incomplete type fails the probe's compilation at the line that names the header,
its line and the type. The probes are compiled against the install prefix only, so a
type that a public header names must be defined by the installed headers that header
includes.

A few names are internal by design (INTERNAL below): they are not checked in the header
that names them, and an entry whose header no longer names it fails the generator, so the
list cannot go stale.
"""

import pathlib
import re
import sys

# Names that a public header mentions on purpose without defining them for callers, and
# that header (the name is checked in every other one).
INTERNAL = {
    # The readers and writers KorFileIO creates: its second constructor takes a set of
    # them so that the library's tests substitute their own.
    "FileRoutes": "api/KorFileIO.h",
    # The interface's private state behind its pointer, and the friend that reaches it.
    "KorFileIOState": "api/KorFileIO.h",
    # The library's tests' access to the private exports (a friend).
    "KorFileIOTestPeer": "api/KorFileIO.h",
}

# The header that must yield checks: if it yields none, the scanner has gone wrong.
INTERFACE_HEADER = "api/KorFileIO.h"

KEYWORDS = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "char8_t",
    "char16_t", "char32_t", "class", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default",
    "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "nullptr", "operator", "private", "protected", "public",
    "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof",
    "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "offsetof",
}

RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^(\s]*)\(')

TOKEN = re.compile(r"""
    (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<scope>::)
  | (?P<punct>\S)
""", re.VERBOSE)


def strip_source(text):
    """The text without comments, string and character literals and preprocessor lines;
    newlines are kept so that line numbers stay right."""
    text = text.replace("\\\n", " \n")
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = RAW_STRING.match(text, i) if c in "uULR" else None
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            out.append(" 0 " + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(" 0 ")
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def tokenize(text):
    tokens = []
    for line_no, line in enumerate(text.split("\n"), start=1):
        for m in TOKEN.finditer(line):
            kind = m.lastgroup
            tokens.append((kind, m.group(kind), line_no))
    return tokens


class Scope:
    def __init__(self, kind, name=None, depth=1):
        self.kind = kind  # "namespace", "linkage" (extern "C" { }), "class" or "block"
        self.name = name
        self.depth = depth  # scopes that its closing brace ends (namespace A::B { })
        self.members = set()  # class scope: member types and aliases declared so far


def namespace_of(stack):
    """The namespace path of the innermost namespace, and the class path inside it."""
    namespaces, classes = [], []
    for scope in stack:
        if scope.kind == "linkage":
            continue
        if scope.kind == "namespace":
            if classes:
                break
            namespaces.append(scope.name)
        elif scope.kind == "class":
            classes.append(scope)
        else:
            return None, None
    return namespaces, classes


def class_head_name(tokens, brace):
    """For the `{` at index brace: the class name if it opens a class body, else None."""
    j = brace - 1
    angle = 0
    while j >= 0:
        value = tokens[j][1]
        if value in (";", "{", "}") and angle == 0:
            return None
        if value == ">":
            angle += 1
        elif value == "<":
            angle -= 1
        elif angle == 0 and value in ("class", "struct", "union"):
            if j > 0 and tokens[j - 1][1] == "enum":
                return None
            # The name is the last identifier before a base clause, `final` or the brace.
            k, last = j + 1, None
            while k < brace and tokens[k][1] not in (":", "{"):
                if tokens[k][0] == "ident" and tokens[k][1] != "final":
                    last = tokens[k][1]
                k += 1
            return last
        elif angle == 0 and value in ("=", "(", ")", "enum", "namespace"):
            return None
        j -= 1
    return None


def parameter_types(tokens, open_paren):
    """The (type text, line) of the parameters of the list opened at open_paren whose type
    is worth checking, and the index of the list's closing parenthesis."""
    depth, angle = 0, 0
    current, found = [], []
    j = open_paren
    while j < len(tokens):
        value = tokens[j][1]
        if value == "(":
            depth += 1
            if depth == 1:
                j += 1
                continue
        elif value == ")":
            depth -= 1
            if depth == 0:
                found.append(current)
                break
        elif value == "<":
            angle += 1
        elif value == ">" and angle > 0:
            angle -= 1
        if depth == 1 and angle == 0 and value == ",":
            found.append(current)
            current = []
        else:
            current.append(tokens[j])
        j += 1
    types = []
    for param in found:
        if any(t[1] == "=" for t in param):
            param = param[: [t[1] for t in param].index("=")]
        skipped = ("const", "volatile", "struct", "class", "union", "typename")
        words = [t for t in param if t[1] not in skipped]
        k, name = 0, []
        if k < len(words) and words[k][1] == "::":
            name.append("::")
            k += 1
        while k < len(words) and words[k][0] == "ident":
            name.append(words[k][1])
            if k + 1 < len(words) and words[k + 1][1] == "::":
                name.append("::")
                k += 2
            else:
                k += 1
                break
        rest = [t[1] for t in words[k:]]
        if not name or name[-1] == "::" or (rest and rest[0] == "<"):
            continue
        # What may follow the type: pointers, references, a parameter name, array bounds.
        tail = [v for v in rest if v not in ("*", "&")]
        if len(tail) > 1 and tail[1] != "[":
            continue
        if tail and not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", tail[0]):
            continue
        text = "".join(name)
        first = name[1] if name[0] == "::" else name[0]
        if first == "std" or first in KEYWORDS:
            continue
        if "::" not in text and not first[:1].isupper():
            continue
        types.append((text, words[0][2]))
    return types, j


def scan(header_text):
    """(namespace path, enclosing classes, name, line, how) of every name to check; the
    path holds None for an anonymous namespace."""
    tokens = tokenize(strip_source(header_text))
    stack = []
    checks = []
    i = 0
    while i < len(tokens):
        kind, value, line = tokens[i]
        nxt = tokens[i + 1][1] if i + 1 < len(tokens) else ""
        if value == "namespace":
            j, names = i + 1, []
            while j < len(tokens) and tokens[j][1] not in ("{", ";", "="):
                if tokens[j][0] == "ident" and tokens[j][1] != "inline":
                    names.append(tokens[j][1])
                j += 1
            if j < len(tokens) and tokens[j][1] == "{":
                for name in names or [None]:
                    stack.append(Scope("namespace", name))
                # One `}` closes a nested namespace definition (A::B) as a whole.
                stack[-1].depth = len(names) or 1
                i = j + 1
                continue
        elif value == "{" and i >= 2 and tokens[i - 2][1] == "extern":
            stack.append(Scope("linkage"))
        elif value == "{":
            name = class_head_name(tokens, i)
            if name is not None:
                namespaces, classes = namespace_of(stack)
                if classes:
                    classes[-1].members.add(name)
                stack.append(Scope("class", name))
            else:
                stack.append(Scope("block"))
        elif value == "}":
            if stack:
                top = stack.pop()
                for _ in range(top.depth - 1):
                    stack.pop()
        elif value in ("class", "struct", "union") and i + 2 < len(tokens):
            prev = tokens[i - 1][1] if i > 0 else ""
            after = tokens[i + 2][1]
            # Not a template parameter, an enum's key, nor a template's forward declaration
            # (which sizeof cannot take without arguments).
            if (tokens[i + 1][0] == "ident" and prev not in ("<", ",", ">", "enum")
                    and after in (";", "*", "&", ")", ",")):
                namespaces, classes = namespace_of(stack)
                if namespaces is not None:
                    if prev == "friend" or after != ";":
                        classes = []  # names the type in the enclosing namespace
                    checks.append((namespaces, classes, nxt, line, "declared without a body"))
        elif value == "using" and i + 2 < len(tokens) and tokens[i + 2][1] == "=":
            namespaces, classes = namespace_of(stack)
            if classes:
                classes[-1].members.add(nxt)
        elif value == "typedef":
            j = i
            while j < len(tokens) and tokens[j][1] != ";":
                j += 1
            namespaces, classes = namespace_of(stack)
            if classes and tokens[j - 1][0] == "ident":
                classes[-1].members.add(tokens[j - 1][1])
        elif kind == "ident" and nxt == "(" and value not in KEYWORDS:
            namespaces, classes = namespace_of(stack)
            if namespaces is not None:
                types, end = parameter_types(tokens, i + 1)
                for text, at in types:
                    checks.append((namespaces, classes, text, at, "parameter type"))
                i = end + 1
                continue
        i += 1
    return checks


def qualified(namespaces, classes, name):
    """The name as the probe writes it inside `namespaces`: through the class when the
    class (or an enclosing one) declares it as a member."""
    first = name.split("::")[0]
    for depth in range(len(classes), 0, -1):
        if first in classes[depth - 1].members:
            return "::".join(c.name for c in classes[:depth]) + "::" + name
    return name


def probe(relative, header_text):
    checks = []
    seen = set()
    for namespaces, classes, name, line, how in scan(header_text):
        if None in namespaces:
            continue  # an anonymous namespace: nothing a caller can name
        if INTERNAL.get(name.split("::")[-1]) == relative:
            continue
        text = qualified(namespaces, classes, name)
        key = (tuple(namespaces), text)
        if key in seen:
            continue
        seen.add(key)
        checks.append((namespaces, text, line, how))
    lines = [
        f"// Generated by public_types.py from the installed {relative}: every type it names",
        "// is complete after including it alone.",
        f'#include "{relative}"',
        f'#include "{relative}"',
        "",
    ]
    for namespaces, text, line, how in checks:
        inner = (f'static_assert(sizeof({text}) > 0, '
                 f'"{relative}:{line}: {text} ({how}) is complete");')
        if namespaces:
            lines.append(f"namespace {'::'.join(namespaces)} {{ {inner} }}")
        else:
            lines.append(inner)
    return "\n".join(lines) + "\n", len(checks)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, out = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    headers = sorted(p for p in root.rglob("*.h"))
    if not headers:
        print(f"public_types.py: no headers under {root}", file=sys.stderr)
        return 1
    out.mkdir(parents=True, exist_ok=True)
    named = set()
    counts = {}
    for header in headers:
        relative = header.relative_to(root).as_posix()
        text = header.read_text(encoding="utf-8")
        source, count = probe(relative, text)
        counts[relative] = count
        named.update(n for n, where in INTERNAL.items()
                     if where == relative and re.search(rf"\b{n}\b", strip_source(text)))
        name = re.sub(r"[^A-Za-z0-9]", "_", relative)
        (out / f"{name}.cpp").write_text(source, encoding="utf-8")
    if counts.get(INTERFACE_HEADER, 0) == 0:
        print(f"public_types.py: no types found in {INTERFACE_HEADER}", file=sys.stderr)
        return 1
    stale = sorted(set(INTERNAL) - named)
    if stale:
        print("public_types.py: " + ", ".join(f"{n} is no longer named by {INTERNAL[n]}"
                                              for n in stale) + "; drop it from INTERNAL",
              file=sys.stderr)
        return 1
    for relative, count in counts.items():
        print(f"{relative}: {count} types")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
