#!/usr/bin/python3
"""Lists the controls a program shows, as a screen reader sees them.

Reads the accessibility tree of the running application over AT-SPI (the
session bus in DBUS_SESSION_BUS_ADDRESS) and prints one line per control
that is on the screen:

    role<TAB>name<TAB>x<TAB>y<TAB>width<TAB>height<TAB>enabled

With --text each line ends in one more column: the text a text field holds
(what the operator reads in it), empty for controls without text.

x and y are screen coordinates. Only showing controls are listed, and only
the subtrees of showing controls are walked, so a hidden page costs nothing.

  atspi_query.py --app kavo [--max 20000] [--text]

Exits 2 when the application is not on the bus (yet).
"""
import argparse
import sys

import pyatspi


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, min(text.characterCount, 4096))
    except Exception:
        return ""


def describe(node, with_text=False):
    try:
        ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        rect = (ext.x, ext.y, ext.width, ext.height)
    except Exception:
        rect = (-1, -1, 0, 0)
    name = (node.name or "").replace("\t", " ").replace("\n", " ")
    try:
        enabled = 1 if node.getState().contains(pyatspi.STATE_ENABLED) else 0
    except Exception:
        enabled = 0
    line = "%s\t%s\t%d\t%d\t%d\t%d\t%d" % (node.getRoleName(), name, *rect, enabled)
    if with_text:
        line += "\t" + text_of(node).replace("\t", " ").replace("\n", " ")
    return line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="application name on the bus")
    parser.add_argument("--max", type=int, default=20000, help="nodes read at most")
    parser.add_argument("--text", action="store_true", help="add the text each control holds")
    args = parser.parse_args()

    desktop = pyatspi.Registry.getDesktop(0)
    apps = [a for a in desktop if a is not None and (a.name or "").lower() == args.app.lower()]
    if not apps:
        return 2
    out = []
    budget = args.max
    for app in apps:
        stack = [app]
        while stack and budget > 0:
            node = stack.pop()
            budget -= 1
            try:
                count = node.childCount
            except Exception:
                continue
            if node is not app:
                out.append(describe(node, args.text))
            # Children are pushed in reverse so the listing keeps screen order.
            children = []
            for i in range(min(count, 5000)):
                try:
                    child = node.getChildAtIndex(i)
                except Exception:
                    continue
                if child is not None and showing(child):
                    children.append(child)
            stack.extend(reversed(children))
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
