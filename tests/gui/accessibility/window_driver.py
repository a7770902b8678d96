#!/usr/bin/python3
"""Drives Zobrel's window through its accessibility tree (AT-SPI), as a screen reader or a user
does: waits for a push button by its name and presses it, or waits for a text in a label or in a
text box (the status box, a dialog's list), as a screen reader reads them.

Usage: window_driver.py press NAME | wait-button NAME | wait-text TEXT | wait-match REGEX
(each waits up to 60 s)
Prints what it found; exits 1 when it did not come. Uses the system python3 with python3-pyatspi.
"""
import re
import sys
import time

import pyatspi

APPLICATION = "zobrel"
TIMEOUT_SECONDS = 60


def nodes(accessible):
    """Every node below accessible, depth first."""
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from nodes(child)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(i)
        if candidate is not None and candidate.name == APPLICATION:
            return candidate
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(predicate):
    """The first showing node that predicate accepts, waited for."""
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        app = application()
        if app is not None:
            try:
                for node in nodes(app):
                    if showing(node) and predicate(node):
                        return node
            except Exception:  # the tree changed while it was read: read it again
                pass
        time.sleep(0.1)
    return None


def text_of(node):
    """What a screen reader reads of a label (its name) or a text box (its whole text)."""
    if node.getRoleName() == "label":
        return node.name or ""
    if node.getRoleName() == "text":
        text = node.queryText()
        return text.getText(0, text.characterCount)
    return ""


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("press", "wait-button", "wait-text", "wait-match"):
        sys.exit(__doc__)
    action, text = sys.argv[1], sys.argv[2]
    if action in ("press", "wait-button"):
        button = find(lambda node: node.getRoleName() == "push button" and node.name == text
                      and node.getState().contains(pyatspi.STATE_ENABLED))
        if button is None:
            sys.exit("no enabled push button named %r came" % text)
        if action == "press":
            button.queryAction().doAction(0)
        print("%s %r" % ("pressed" if action == "press" else "found", text))
    elif action == "wait-match":
        shown = find(lambda node: re.search(text, text_of(node)) is not None)
        if shown is None:
            sys.exit("no label or text box matching %r came" % text)
        print(text_of(shown))
    else:
        shown = find(lambda node: text in text_of(node))
        if shown is None:
            sys.exit("no label or text box with %r came" % text)
        print(text_of(shown))


if __name__ == "__main__":
    main()
