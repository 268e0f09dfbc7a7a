"""What the table generators of tools/ share: writing their files, or
checking that the checked-in ones are what they produce."""

import difflib
import sys


def check(path, text):
    """Whether the file at path holds text; if not, says so on standard error
    with the first lines of the difference."""
    try:
        with open(path, encoding="utf-8") as f:
            old = f.read()
    except FileNotFoundError:
        print(f"{path}: missing", file=sys.stderr)
        return False
    if old == text:
        return True
    diff = difflib.unified_diff(old.splitlines(), text.splitlines(), "checked-in", "generated",
                                lineterm="", n=1)
    print(f"{path}: differs from the generator output:", file=sys.stderr)
    for i, line in enumerate(diff):
        if i == 40:
            print("...", file=sys.stderr)
            break
        print(line, file=sys.stderr)
    return False


def write_or_check(outputs, check_only, up_to_date):
    """outputs: (path, text) pairs. Writes them, or with check_only compares
    each with its file and prints up_to_date when all agree. Returns the
    exit status: 0, or 1 when a checked file differs."""
    if check_only:
        ok = all([check(path, text) for path, text in outputs])
        if ok:
            print(up_to_date)
        return 0 if ok else 1
    for path, text in outputs:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print(f"wrote {path}")
    return 0
