#!/usr/bin/python3
"""The real window read through the desktop's accessibility bus (AT-SPI), as a screen reader
reads it: the roles, names and states of its controls, the right-click system menu as it opens,
the same menu opened from the keyboard and the About box it leads to.

Run under a virtual X server with a session bus of its own:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 AtSpiBusTest.py ZEMLO MAKE_ZEMLO_AVI
Exit status 0 when every check holds, 1 when one fails, 77 (skipped) when the bus or the
Python D-Bus modules are missing.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
except ImportError as error:
    print(f"skipped: needs python3-dbus and python3-gi ({error})")
    sys.exit(77)

ACCESSIBLE = "org.a11y.atspi.Accessible"
REGISTRY = "org.a11y.atspi.Registry"
PROPERTIES = "org.freedesktop.DBus.Properties"
# AtspiStateType bits and AtspiRelationType values.
STATE_CHECKED, STATE_ENABLED, STATE_FOCUSED, STATE_SHOWING = 4, 8, 12, 25
RELATION_LABELLED_BY = 2

# The controls a screen reader finds on the idle window, by role: the name of every one of them
# that is showing. A combo box is named by Qt for its text on this desktop; its label reaches
# the reader through the labelled-by relation and its typing field carries the label's name.
SHOWING_BY_ROLE = {
    "radio button": {"Value Locality", "Value Prediction", "Use Instruction Address",
                     "Use Data Address", "Direct Mapped LVPT", "Associative LVPT",
                     "Locality on Registers", "Locality on Instructions"},
    "push button": {"Start", "Stop", "Exit", "Browse...", "Open_Regs_File"},
    "animation": {"Simulation idle"},
    "panel": {"Job", "Value Locality", "Address Type", "Value Prediction", "Results"},
    "check box": {"Use History of Values"},
    "text": {"Benchmark", "Maximum Number of Instructions",
             "Number of Instructions Executed", "Number of Loads Executed",
             "Number of ALUs Executed", "Previeusly Seen ALU Values",
             "Previeusly Seen Load Values", "Correctly Predicted Load Values",
             "Loads Classified as Predictable", "Correctly Classified Unpredictable Loads",
             "Loads Classified as Unpredictable"},
}
CHECKED_RADIOS = {"Value Prediction", "Use Instruction Address", "Associative LVPT",
                  "Locality on Registers"}
COMBO_LABELS = {"History:", "Size of LVPT:"}  # the showing ones
SYSTEM_MENU = [("menu item", "Minimize"), ("menu item", "Close"), ("separator", ""),
               ("menu item", "About Zemlo...")]
ABOUT_BOX = [("graphic", "Zemlo: value locality and load value prediction simulation"),
             ("label", "Zemlo ver. 1.0"), ("label", "Copyright (C) 2026 Zemlo"),
             ("graphic", "Zemlo icon"), ("push button", "OK")]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message, flush=True)
    return condition


def has_state(states, bit):
    return bool(states[bit // 32] & (1 << (bit % 32)))


class Node:
    """One accessible object on the bus."""

    def __init__(self, bus, sender, path):
        self.bus, self.sender, self.path = bus, str(sender), str(path)
        self.proxy = bus.get_object(self.sender, self.path, introspect=False)

    def call(self, method, *args, interface=ACCESSIBLE):
        return self.proxy.get_dbus_method(method, interface)(*args)

    def prop(self, name):
        return self.call("Get", ACCESSIBLE, name, interface=PROPERTIES)

    @property
    def name(self):
        return str(self.prop("Name"))

    @property
    def description(self):
        return str(self.prop("Description"))

    @property
    def role(self):
        return str(self.call("GetRoleName"))

    @property
    def states(self):
        return [int(word) for word in self.call("GetState")]

    def children(self):
        return [Node(self.bus, s, p) for s, p in self.call("GetChildren")]

    def parent(self):
        sender, path = self.prop("Parent")
        return Node(self.bus, sender, path)

    def related(self, relation_type):
        return [Node(self.bus, s, p)
                for kind, targets in self.call("GetRelationSet") if kind == relation_type
                for s, p in targets]

    def extents(self):  # on the screen
        return [int(v) for v in self.call("GetExtents", dbus.UInt32(0),
                                          interface="org.a11y.atspi.Component")]

    def describe(self):
        return (self.role, self.name)


class Session:
    def __init__(self):
        DBusGMainLoop(set_as_default=True)
        session = dbus.SessionBus()
        address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
            dbus_interface="org.a11y.Bus")
        self.bus = dbus.bus.BusConnection(address)
        self.events = []  # (kind, detail, value, node)
        registry = self.bus.get_object(REGISTRY, "/org/a11y/atspi/registry", introspect=False)
        # The application sends only the events some reader listens to.
        for event in ("object:state-changed:showing", "object:state-changed:focused",
                      "focus:", "window:"):
            registry.RegisterEvent(event, dbus_interface=REGISTRY)
        for interface in ("Object", "Focus", "Window"):
            self.bus.add_match_string(
                f"type='signal',interface='org.a11y.atspi.Event.{interface}'")
        self.bus.add_signal_receiver(self._on_event, interface_keyword="interface",
                                     member_keyword="member", path_keyword="path",
                                     sender_keyword="sender")

    def _on_event(self, *args, interface, member, path, sender):
        if not interface.startswith("org.a11y.atspi.Event.") or len(args) < 2:
            return
        self.events.append((member, str(args[0]), int(args[1]), Node(self.bus, sender, path)))

    def pump_until(self, condition, seconds=10):
        """Runs the event loop until condition() gives a true value, which it returns; an
        object that is still being published (or already gone) counts as not yet."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            try:
                result = condition()
            except dbus.DBusException:
                result = None
            if result or time.monotonic() > deadline:
                return result
            time.sleep(0.02)

    def applications(self):
        return Node(self.bus, REGISTRY, "/org/a11y/atspi/accessible/root").children()

    def event(self, member, detail, value, role, since):
        """The first matching event from index since, or None."""
        for kind, what, how, node in self.events[since:]:
            if (kind, what, how) == (member, detail, value):
                try:
                    if node.role == role:
                        return node
                except dbus.DBusException:
                    pass  # gone meanwhile
        return None


def walk(node):
    yield node
    for child in node.children():
        yield from walk(child)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def check_window(dialog):
    controls = dialog.children()
    showing = [c for c in controls if has_state(c.states, STATE_SHOWING)]
    for role, names in SHOWING_BY_ROLE.items():
        found = {c.name for c in showing if c.role == role}
        check(found == names, f"showing {role}s: {sorted(found)}, expected {sorted(names)}")
    # Nothing the reader meets is unnamed: no "text, text, text", no filler.
    for c in showing:
        if c.role != "menu bar":
            check(c.name != "", f"a showing {c.role} without a name")
        check(c.role != "filler", f"a filler named {c.name!r}")

    by_name = {(c.role, c.name): c for c in controls}
    for name in SHOWING_BY_ROLE["radio button"]:
        radio = by_name.get(("radio button", name))
        check(radio is not None and
              has_state(radio.states, STATE_CHECKED) == (name in CHECKED_RADIOS),
              f"radio button {name!r} checked state")
    for name, enabled in (("Start", True), ("Stop", False), ("Exit", True)):
        button = by_name.get(("push button", name))
        if check(button is not None, f"no push button {name!r}"):
            check(button.description == name, f"{name}: description {button.description!r}")
            check(has_state(button.states, STATE_ENABLED) == enabled,
                  f"{name} {'available' if enabled else 'unavailable'} while idle")

    combos = [c for c in showing if c.role == "combo box"]
    labels = set()
    for combo in combos:
        for label in combo.related(RELATION_LABELLED_BY):
            labels.add(label.name)
            fields = [f for f in combo.children() if f.role == "text"]
            check(len(fields) == 1 and fields[0].name == label.name.rstrip(":"),
                  f"the field of the combo box labelled {label.name!r}")
    check(labels == COMBO_LABELS, f"combo box labels {sorted(labels)}")
    return by_name


def check_menu(menu, how):
    check(menu.describe() == ("popup menu", "System"), f"{how}: {menu.describe()}")
    items = [c.describe() for c in menu.children()]
    check(items == SYSTEM_MENU, f"{how}: items {items}")


def open_system_menu(session):
    """Alt+Space: the system menu opens with its first item focused. Returns the menu."""
    since = len(session.events)
    xdotool("key", "alt+space")
    item = session.pump_until(
        lambda: session.event("StateChanged", "focused", 1, "menu item", since))
    if not check(item is not None, "Alt+Space focused no menu item"):
        print_events(session, since)
        return None
    check(item.name == "Minimize", f"first focused item {item.name!r}")
    menu = item.parent()
    check_menu(menu, "Alt+Space")
    return menu


def press_up_in_menu(session, menu):
    """Up in the open menu: the item it focuses, None when the menu stays silent, or "closed"
    when the menu closed before any Up reached it.

    The menu announces its focused item over D-Bus as soon as it opens, but its keyboard grab
    reaches the X server only when the window's connection is next flushed: a key sent before
    that goes to the main window and is lost (seen in loaded sanitizer runs, even half a second
    after the menu opened). So Up is sent again while the menu says nothing; a key the menu did
    take answers within seconds, so it is never sent twice."""
    first = len(session.events)
    for _ in range(5):
        time.sleep(0.5)
        since = len(session.events)
        xdotool("key", "Up")
        item = session.pump_until(
            lambda: session.event("StateChanged", "focused", 1, "menu item", since), 5)
        if item is not None:
            return item
        try:
            showing = has_state(menu.states, STATE_SHOWING)
        except dbus.DBusException:
            showing = False
        if not showing:
            print("the system menu closed before Up reached it")
            print_events(session, first)
            return "closed"
    print_events(session, first)
    return None


def up_to_about_item(session):
    """Alt+Space, then Up: the item Up focuses, or None. A menu that closed before Up reached it
    (the likeliest reading of the one failure seen, on a loaded machine) is opened once more, and
    what the bus carried is printed; a second such close fails the test."""
    for _ in range(2):
        xdotool("search", "--name", "^Simulation Tool", "windowfocus", "--sync")
        menu = open_system_menu(session)
        if menu is None:
            return None
        item = press_up_in_menu(session, menu)
        if item != "closed":
            return item
    check(False, "the system menu closed twice before Up reached it")
    return None


def print_events(session, since):
    print("events on the bus meanwhile:")
    for kind, detail, value, node in session.events[since:]:
        try:
            who = node.describe()
        except dbus.DBusException:
            who = "(gone)"
        print(f"  {kind} {detail} {value} {who}", flush=True)


def main():
    zemlo, make_clip = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="zemlo-atspi-")
    subprocess.run([make_clip, os.path.join(work, "zemlo.avi")], check=True)
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       XDG_DATA_HOME=os.path.join(work, "data"),
                       XDG_CONFIG_HOME=os.path.join(work, "config"))
    try:
        session = Session()
    except dbus.DBusException as error:
        shutil.rmtree(work, ignore_errors=True)
        print(f"skipped: no accessibility bus (at-spi2-core) on the session bus: {error}")
        sys.exit(77)
    window = subprocess.Popen([zemlo], cwd=work, env=environment)
    try:
        application = session.pump_until(lambda: next(
            (a for a in session.applications() if a.name == "zemlo" and a.children()), None))
        if not check(application is not None, "the window's application never reached the bus"):
            return
        dialog = application.children()[0]
        check(dialog.role == "dialog" and dialog.name.startswith("Simulation Tool"),
              f"the window: {dialog.describe()}")
        by_name = check_window(dialog)

        # A right click on the background, where no control stands: the menu opens and says so.
        browse = by_name.get(("push button", "Browse..."))
        if not check(browse is not None, "no Browse button to find the background by"):
            return
        x, y, _, _ = browse.extents()
        since = len(session.events)
        xdotool("mousemove", str(x), str(y - 20), "click", "3")
        menu = session.pump_until(
            lambda: session.event("StateChanged", "showing", 1, "popup menu", since))
        if check(menu is not None, "the right-click menu was not announced"):
            check_menu(menu, "right-click")
        xdotool("key", "Escape")
        check(session.pump_until(lambda: session.event("StateChanged", "showing", 0,
                                                       "popup menu", since)),
              "the right-click menu did not close on Escape")

        # From the keyboard: Alt+Space, its first item focused at once; Up wraps to the About
        # item, whose box then shows its texts.
        item = up_to_about_item(session)
        check(item is not None and item.name == "About Zemlo...", "Up reached no About item")
        xdotool("key", "Return")
        about = session.pump_until(lambda: next(
            (d for d in application.children() if d.name == "About Zemlo"), None))
        if check(about is not None, "the About box never reached the bus"):
            check(about.role == "dialog", f"About box role {about.role!r}")
            texts = [c.describe() for c in about.children()]
            check(texts == ABOUT_BOX, f"About box: {texts}")
            xdotool("key", "Return")  # its default button
            check(session.pump_until(lambda: all(d.name != "About Zemlo"
                                                 for d in application.children())),
                  "the About box did not close")
    finally:
        window.send_signal(signal.SIGTERM)
        window.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    if shutil.which("xdotool") is None:
        print("skipped: needs xdotool")
        sys.exit(77)
    try:
        main()
    except dbus.DBusException as error:
        failures.append(f"D-Bus: {error}")
        print("FAILED: D-Bus:", error)
    print("FAILED" if failures else "PASSED", f"({len(failures)} failures)")
    sys.exit(1 if failures else 0)
