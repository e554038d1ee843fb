#!/usr/bin/env python3
"""Lists calls, headers and constants that exist on only one kind of system, found outside the files
that hold such code.

What differs between Linux and Windows lives in files named *_posix.cpp or *_windows.cpp (the build
compiles only the one for its system); everything else must build on both. Exit status 1 lists each
place found.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
comment = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
string = re.compile(r'"(?:\\.|[^"\\\n])*"')

one_system = [
    # headers of one system
    re.compile(r"#\s*include\s*<(unistd|fcntl|dirent|pwd|grp|termios|poll|dlfcn|pthread|syslog|sys/\w+"
               r"|windows|winbase|bcrypt|ncrypt|io|direct|shlobj|shellapi)\.h>"),
    # POSIX calls, written with or without the global scope
    re.compile(r"(?<![\w.>])(?:::)?(fsync|fdatasync|fcntl|ioctl|fstat|lstat|getuid|geteuid|getpwuid|mkstemp"
               r"|realpath|readlink|symlink|fork|dup2|isatty|mmap|munmap|posix_\w+)\s*\("),
    re.compile(r"(?<![\w.>])::(open|close|read|write|unlink|stat|chmod|rename)\s*\("),
    # flags and error numbers Windows lacks
    re.compile(r"\b(O_NONBLOCK|O_CLOEXEC|O_NOFOLLOW|O_DIRECTORY|S_ISFIFO|S_ISSOCK|EDQUOT)\b"),
    # Windows calls
    re.compile(r"\b(CreateFileW?|ReplaceFileW?|MoveFileExW?|GetLastError|BCrypt\w+)\s*\("),
]

found = []
for path in sorted(root.joinpath("src").rglob("*")):
    if path.suffix not in (".cpp", ".h") or re.search(r"_(posix|windows)\.(cpp|h)$", path.name):
        continue
    text = string.sub('""', comment.sub(lambda m: "\n" * m.group(0).count("\n"), path.read_text()))
    for number, line in enumerate(text.splitlines(), 1):
        if any(p.search(line) for p in one_system):
            found.append(f"{path.relative_to(root)}:{number}: {line.strip()}")

if found:
    print("Code for one kind of system outside a *_posix.cpp / *_windows.cpp file:")
    print("\n".join(found))
    sys.exit(1)
