#!/usr/bin/env python3
"""Finds lambdas that capture by value inside a co_await expression.

GCC 12 destroys the captures of such a lambda twice (the closure is a temporary of the co_await
expression), which corrupts reference counts and the heap. Build the lambda or the future in a
named local first, then co_await that local. Exit status 1 lists each place found.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
comment = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
string = re.compile(r'R"\((?:.|\n)*?\)"|"(?:\\.|[^"\\\n])*"')
lambda_start = re.compile(r"\[([^\[\]]*)\]\s*(?:\(|\{|mutable\b|->)")
harmless = re.compile(r"^\s*(this|&\w*|\*this)?\s*$")


def statement_after(text, start):
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return text[start:i]
        elif c == ";" and depth == 0:
            return text[start:i]
    return text[start:]


found = []
for path in sorted(root.glob("src/**/*.cpp")) + sorted(root.glob("src/**/*.h")) + sorted(root.glob("tests/**/*.cpp")):
    original = path.read_text(encoding="utf-8", errors="replace")
    # Keep line numbers: blank out comments and strings with spaces of the same shape.
    text = comment.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), original)
    text = string.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    for m in re.finditer(r"\bco_await\b", text):
        stmt = statement_after(text, m.end())
        for lm in lambda_start.finditer(stmt):
            captures = [c.strip() for c in lm.group(1).split(",")]
            if any(c and not harmless.match(c) for c in captures):
                line = text.count("\n", 0, m.start()) + 1
                found.append(f"{path.relative_to(root)}:{line}: lambda capturing [{lm.group(1).strip()}] inside co_await")
                break

for f in found:
    print(f)
sys.exit(1 if found else 0)
