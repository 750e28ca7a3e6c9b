#!/usr/bin/python3
"""Lists the controls a program shows, as a screen reader sees them.

Reads the accessibility tree of the running application over AT-SPI (the
session bus in DBUS_SESSION_BUS_ADDRESS) and prints one line per control
that is on the screen:

    role<TAB>name<TAB>x<TAB>y<TAB>width<TAB>height<TAB>enabled<TAB>checked<TAB>focused

With --text each line ends in one more column: the text a text field holds
(what the operator reads in it), empty for controls without text.

x and y are screen coordinates. Only showing controls are listed, and only
the subtrees of showing controls are walked, so a hidden page costs nothing.

  atspi_query.py --app kavo [--max 20000] [--text]

Pop-up menus are no child of their application in the tree, so they are
caught as they open instead:

  atspi_query.py --app kavo --popup [--seconds 5]

prints "LISTENING" once it listens, then the items of the first menu of the
application that shows within the limit, in the same form, and ends.

Exits 2 when the application is not on the bus (yet), or no menu showed.
"""
import argparse
import sys

import pyatspi


def has_state(node, state):
    try:
        return 1 if node.getState().contains(state) else 0
    except Exception:
        return 0


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING) == 1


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
    enabled = has_state(node, pyatspi.STATE_ENABLED)
    checked = has_state(node, pyatspi.STATE_CHECKED)
    focused = has_state(node, pyatspi.STATE_FOCUSED)
    line = "%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d" % (node.getRoleName(), name, *rect, enabled, checked, focused)
    if with_text:
        line += "\t" + text_of(node).replace("\t", " ").replace("\n", " ")
    return line


def menu_items(menu):
    items = []
    for i in range(min(menu.childCount, 500)):
        try:
            child = menu.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None and showing(child):
            items.append(describe(child))
    return items


def watch_popup(app_name, seconds):
    from gi.repository import GLib

    found = []

    def on_event(event):
        source = event.source
        try:
            if found or (source.getApplication().name or "").lower() != app_name.lower():
                return
            if "menu" not in source.getRoleName() or not showing(source):
                return
            items = menu_items(source)
        except Exception:
            return
        if items:
            found.extend(items)
            pyatspi.Registry.stop()

    events = ["object:state-changed:showing", "window:activate", "window:create", "focus:",
              "object:state-changed:focused"]
    pyatspi.Registry.registerEventListener(on_event, *events)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    sys.stdout.write("LISTENING\n")
    sys.stdout.flush()
    pyatspi.Registry.start()
    if not found:
        return 2
    sys.stdout.write("\n".join(found) + "\n")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="application name on the bus")
    parser.add_argument("--max", type=int, default=20000, help="nodes read at most")
    parser.add_argument("--popup", action="store_true", help="wait for a menu to show")
    parser.add_argument("--seconds", type=float, default=5, help="how long --popup waits")
    parser.add_argument("--text", action="store_true", help="add the text each control holds")
    args = parser.parse_args()
    if args.popup:
        return watch_popup(args.app, args.seconds)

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
