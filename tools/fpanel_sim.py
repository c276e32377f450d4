#!/usr/bin/env python3
"""The simulated overclocking front panel on a pseudo terminal.

usage: fpanel_sim.py STATE_FOLDER

It owns a pty whose slave end stands for the panel's serial line: the link
STATE_FOLDER/com1 points at it (Wine's COM1 is that link). Its firmware keeps
the panel's menu (pages, lists, values) and answers the keys it acts on: the
key's echo, then the frames that go with the move (value blocks, value
frames, fan frames). Keys come from the line or, as a person pressing the
panel's buttons, from the control channel: a TCP port on 127.0.0.1 whose
number is written to STATE_FOLDER/fpanel.port. Every reply of the control
channel ends with a line holding a single ".".

The panel answers a key with its echo and the frames of the move, one
byte after the other on the line; a line that nobody reads loses what does
not fit in the driver's queue (an overrun), the panel never waits for it.
The commands below make it behave as a real panel on a real line may: the
one-shot ones act on the next answer they fit and stay armed until then.

Control commands (one per line):
  press N          press key N (1-8) on the panel
  status           one line of key=value pairs: port, line settings, writes on
                   their way (queued, held), ms since the last byte either way
                   or press (quiet), menu, values
  log              what happened so far: open, close, rx XX, tx XX XX ..., press N,
                   lose XX ..., error N XX, overrun N, hold N, release, and for
                   each answer "answer PART ..." (the echo, then each frame:
                   its bytes as sent in hex, "@" and the ms from the echo to its
                   last byte; an "x" before it when a trick broke it, an "h"
                   when it was held back)
  clear            forget the log
  reset            power the panel off and on: menu, values, mute, tricks
  mute on|off      the panel is dead: it neither acts on keys nor answers
  raw XX ...       send bytes as they are
  split [AT [MS]]  the next answer longer than AT bytes (default 2: the echo
                   and its frame's first byte) stops after byte AT and goes on
                   MS ms later (default 150)
  late MS          the next value block comes MS ms after its echo
  lose             the next value block is never sent (its echo is)
  cut [N]          only the first N bytes (default 4) of the next value block
  slow MS          every answer comes MS ms after its key (0: at once)
  error [AT [XX]]  a line error: byte AT (default 0, the echo) of the next
                   answer longer than AT arrives as XX (default 00)
  hold [AT]        the next answer longer than AT bytes stops after its first
                   AT bytes (default 1: the echo alone) until `release`
  release          what is held back goes on
  calm             disarm every trick not played yet, and no more slow answers
  detach|attach    remove / restore the COM1 link
  quit             end the simulator

Standard library only; Linux.
"""

import errno
import os
import pty
import select
import selectors
import signal
import socket
import sys
import termios
import time

KEY_HOME, KEY_UP, KEY_ENTER, KEY_PREV, KEY_NEXT = 1, 2, 3, 4, 5

# Value items of the overclocking pages, in frame order (0x11/0x21 + item).
ITEMS = ("clock", "cpu", "dram", "vtt", "ioh", "qpi")

# The codes each value takes, in stepping order (the board's rail tables).
STEPS = {
    "clock": list(range(10000, 30001, 100)),      # hundredths of a MHz, 1 MHz steps
    "cpu": list(range(0, 64)),
    "dram": [0xFE, 0xFF] + list(range(0, 64)),
    "vtt": list(range(0, 31)),
    "ioh": list(range(0, 36)),
    "qpi": list(range(0x72, 0xAD)),
}
DUTY_MAX = 127
BLOCK_SIZE = 7

LIVE = {"clock": 13300, "cpu": 12, "dram": 2, "vtt": 5, "ioh": 10, "qpi": 0x80}
PROFILES = (
    {"clock": 13300, "cpu": 12, "dram": 0xFE, "vtt": 5, "ioh": 10, "qpi": 0x80},   # Normal
    {"clock": 14500, "cpu": 20, "dram": 4, "vtt": 8, "ioh": 12, "qpi": 0x8A},      # Turbo1
    {"clock": 16000, "cpu": 28, "dram": 10, "vtt": 12, "ioh": 15, "qpi": 0x96},    # Turbo2
)

BAUDS = {getattr(termios, n): int(n[1:]) for n in dir(termios)
         if n.startswith("B") and n[1:].isdigit()}


def step(item, value, up):
    codes = STEPS[item]
    i = codes.index(value) if value in codes else 0
    i = min(len(codes) - 1, i + 1) if up else max(0, i - 1)
    return codes[i]


def value_frame(base, item, values):
    v = values[ITEMS[item]]
    if item == 0:
        return bytes((base + 1, v & 0xFF, v >> 8))
    return bytes((base + 1 + item, v))


def block(values):
    c = values["clock"]
    return bytes((c & 0xFF, c >> 8, values["cpu"], values["dram"], values["vtt"], values["ioh"], values["qpi"]))


class Node:
    """One place of the menu. kind: root, page, list, value, leaf."""

    def __init__(self, name, kind, children=(), on_enter=None, on_step=None, on_key3=None):
        self.name = name
        self.kind = kind
        self.children = list(children)
        self.on_enter = on_enter    # frames sent when the node is entered
        self.on_step = on_step      # keys 4/5 on a value: (firmware, up) -> frames
        self.on_key3 = on_key3      # key 3 on a leaf that acts (the save prompt)


class Firmware:
    """The panel's menu as a tree. `path` holds the chosen child index at each
    depth; the node at the end of the path is the selected entry. Key 3 opens
    a list entry (on its first entry) or enters a value entry, whose keys 4
    and 5 then step the value; key 2 goes back, key 1 home."""

    def __init__(self):
        self.live = dict(LIVE)
        self.profiles = [dict(p) for p in PROFILES]
        self.working = dict(self.profiles[0])
        self.mode = 0
        self.duty = 64
        self.smart = 0
        self.root = self._build()
        self.path = [0]         # on the page list, page 0 selected
        self.adjusting = False  # standing inside the value entry at the path's end

    # --- the tree ---------------------------------------------------------------

    def _build(self):
        def live_value(item):
            return Node(ITEMS[item], "value",
                        on_enter=lambda fw, i=item: [value_frame(0x10, i, fw.live)],
                        on_step=lambda fw, up, i=item: fw._step_live(i, up))

        def profile_value(item):
            return Node(ITEMS[item], "value",
                        on_enter=lambda fw, i=item: [value_frame(0x20, i, fw.working)],
                        on_step=lambda fw, up, i=item: fw._step_profile(i, up))

        def profile(mode):
            items = [profile_value(i) for i in range(6)]
            items.append(Node("save", "leaf", on_key3=lambda fw: fw._save()))
            return Node("mode%d" % mode, "list", items, on_enter=lambda fw, m=mode: fw._open_profile(m))

        pages = [
            Node("clock", "leaf"),
            Node("monitor", "list", [Node(n, "leaf") for n in
                                     ("fan", "temperature", "vcore", "dram", "ioh", "vtt")]),
            Node("overclock", "list", [live_value(i) for i in range(6)],
                 on_enter=lambda fw: [block(fw.live)]),
            Node("deck setting", "list", [profile(m) for m in range(3)]),
            Node("deck use", "list", [profile(m) for m in range(3)]),
            Node("fan", "list", [
                Node("pwm", "value", on_enter=lambda fw: fw._pwm(), on_step=lambda fw, up: fw._step_duty(up)),
                Node("smart", "value", on_enter=lambda fw: fw._smart(), on_step=lambda fw, up: []),
            ]),
        ]
        return Node("pages", "root", pages)

    def _node(self, depth):
        n = self.root
        for i in self.path[:depth]:
            n = n.children[i]
        return n

    def here(self):
        """(the list the selection is in, the node the panel stands on)."""
        holder = self._node(len(self.path) - 1)
        return holder, holder.children[self.path[-1]]

    # --- actions ------------------------------------------------------------------

    def _step_live(self, item, up):
        self.live[ITEMS[item]] = step(ITEMS[item], self.live[ITEMS[item]], up)
        return [value_frame(0x10, item, self.live)]

    def _step_profile(self, item, up):
        self.working[ITEMS[item]] = step(ITEMS[item], self.working[ITEMS[item]], up)
        return [value_frame(0x20, item, self.working)]

    def _open_profile(self, mode):
        self.mode = mode
        self.working = dict(self.profiles[mode])
        return [block(self.working)]

    def _save(self):
        self.profiles[self.mode] = dict(self.working)
        return []

    def _pwm(self):
        self.smart = 0
        return [bytes((0x31, self.duty))]

    def _step_duty(self, up):
        self.duty = min(DUTY_MAX, self.duty + 1) if up else max(0, self.duty - 1)
        self.smart = 0
        return [bytes((0x31, self.duty))]

    def _smart(self):
        self.smart = 1
        return [bytes((0x33,))]

    def _quick(self, mode):
        # Load the profile, stand on its first value on the profile use page.
        self.live = dict(self.profiles[mode])
        self.mode = mode
        self.working = dict(self.profiles[mode])
        self.path = [4, mode, 0]
        self.adjusting = True
        return [block(self.working)]

    def key(self, k):
        """Acts on key k: None when the panel ignores it, else the frames that
        follow its echo."""
        holder, node = self.here()
        if k == KEY_HOME:
            self.path = [0]
            self.adjusting = False
            return []
        if k in (6, 7, 8):
            return self._quick(k - 6)
        if self.adjusting:
            if k == KEY_UP:
                self.adjusting = False
                return []
            if k in (KEY_PREV, KEY_NEXT):
                return node.on_step(self, k == KEY_NEXT)
            return None
        if k == KEY_UP:
            if len(self.path) == 1:
                return None
            self.path.pop()
            return []
        if k == KEY_ENTER:
            if node.kind == "list":
                frames = node.on_enter(self) if node.on_enter else []
                self.path.append(0)
                return frames
            if node.kind == "value":
                self.adjusting = True
                return node.on_enter(self)
            if node.on_key3:
                return node.on_key3(self)
            return None
        if k in (KEY_PREV, KEY_NEXT):
            i = self.path[-1] + (1 if k == KEY_NEXT else -1)
            if i < 0 or i >= len(holder.children):
                return None
            self.path[-1] = i
            return []
        return None

    def level(self):
        return len(self.path) - 1 + (1 if self.adjusting else 0)

    def selections(self):
        sel = list(self.path) + ([self.path[-1]] if self.adjusting else [])
        return (sel + [0, 0, 0, 0])[:4]


class Simulator:
    def __init__(self, state):
        self.state = state
        self.link = os.path.join(state, "com1")
        self.portfile = os.path.join(state, "fpanel.port")
        self.sel = selectors.DefaultSelector()
        self.log = []
        self.last_activity = time.monotonic()
        # Writes waiting for their time, in line order: [due, bytes, pause];
        # due None: held back until `release`, then `pause` after the one before.
        self.queue = []
        self.reset()
        self.master, slave = pty.openpty()
        self.slave_name = os.ttyname(slave)
        # The line as the system makes it (cooked, 38400): whatever the tool
        # sees afterwards is its own setting, put back at every close.
        self.initial_attrs = termios.tcgetattr(self.master)
        os.close(slave)            # the tool's open is seen as the hang-up ending
        os.set_blocking(self.master, False)
        self.port_open = False
        self.attached = False
        self.attach()
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.server.setblocking(False)
        self.sel.register(self.server, selectors.EVENT_READ, self.accept)
        tmp = self.portfile + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % self.server.getsockname()[1])
        os.replace(tmp, self.portfile)
        self.running = True

    def reset(self):
        self.fw = Firmware()
        self.muted = False
        self.slow = 0.0            # seconds from a key to its answer
        self.split_next = None     # (after byte, gap in seconds)
        self.late_next = None      # gap in seconds before the next block
        self.lose_next = False
        self.cut_next = None       # bytes of the next block that go out
        self.error_next = None     # (byte, what it arrives as)
        self.hold_next = None      # the answer stops after this byte
        # What a panel that goes off was about to send is gone.
        self.queue = [entry for entry in self.queue if entry[0] is not None]

    def note(self, line):
        self.log.append("%.3f %s" % (time.monotonic(), line))
        if line.split(" ", 1)[0] in ("rx", "tx", "press"):
            self.last_activity = time.monotonic()

    # --- the COM1 link --------------------------------------------------------------

    def attach(self):
        tmp = self.link + ".tmp"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(self.slave_name, tmp)
        os.replace(tmp, self.link)
        self.attached = True

    def detach(self):
        if os.path.lexists(self.link):
            os.unlink(self.link)
        self.attached = False

    # --- the line -----------------------------------------------------------------------

    def slave_open(self):
        p = select.poll()
        p.register(self.master, select.POLLIN | select.POLLHUP)
        for _, ev in p.poll(0):
            if ev & select.POLLHUP:
                return False
        return True

    def watch_line(self):
        now_open = self.slave_open()
        if now_open and not self.port_open:
            self.port_open = True
            self.note("open")
            self.sel.register(self.master, selectors.EVENT_READ, self.read_line)
        elif not now_open and self.port_open:
            self.port_open = False
            self.note("close")
            self.sel.unregister(self.master)
            self.queue = []
            self.restore_line()

    def restore_line(self):
        # Like a real port's driver: bytes the closed port did not read are
        # gone, and the next user finds the line as the system sets it up.
        try:
            fd = os.open(self.slave_name, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return
        try:
            termios.tcflush(fd, termios.TCIOFLUSH)
            termios.tcsetattr(fd, termios.TCSANOW, self.initial_attrs)
        except termios.error:
            pass
        os.close(fd)

    def read_line(self, _):
        try:
            data = os.read(self.master, 4096)
        except OSError as e:
            if e.errno in (errno.EAGAIN, errno.EWOULDBLOCK):
                return
            data = b""
        if not data:
            self.watch_line()
            return
        for b in data:
            self.note("rx %02x" % b)
            if 1 <= b <= 8:
                self.act(b)

    def act(self, k):
        # A dead panel does nothing at all.
        if self.muted:
            return
        frames = self.fw.key(k)
        if frames is None:
            return
        self.answer([bytes((k,))] + frames)

    def answer(self, frames):
        """Puts the echo and its frames on the line, with the tricks that
        are armed: a list of bytes with the pause before each of them."""
        data, gaps, owner, broken = bytearray(), [], [], set()
        for n, f in enumerate(frames):
            gap = 0.0
            if len(f) == BLOCK_SIZE:
                if self.lose_next:
                    self.lose_next = False
                    self.note("lose " + " ".join("%02x" % b for b in f))
                    continue
                if self.cut_next is not None:
                    f, self.cut_next = f[:self.cut_next], None
                    broken.add(n)
                if self.late_next is not None:
                    gap, self.late_next = self.late_next, None
            for i, b in enumerate(f):
                data.append(b)
                gaps.append(gap if i == 0 else 0.0)
                owner.append(n)
        if not data:
            return
        if self.error_next and len(data) > self.error_next[0]:
            at, garbled = self.error_next
            self.error_next = None
            self.note("error %d %02x" % (at, garbled))
            data[at] = garbled
            broken.add(owner[at])
        if self.split_next and len(data) > self.split_next[0]:
            at, gap = self.split_next
            self.split_next = None
            gaps[at] += gap
        gaps[0] += self.slow
        held = len(data)
        if self.hold_next is not None and len(data) > self.hold_next:
            held, self.hold_next = self.hold_next, None
            self.note("hold %d" % held)
        self.note_answer(data, gaps, owner, broken, held)
        piece, pause = bytearray(), gaps[0]
        for i, (b, gap) in enumerate(zip(data, gaps)):
            if (gap or i == held) and piece:
                self.schedule(bytes(piece), pause, i > held)
                piece, pause = bytearray(), gap
            piece.append(b)
        self.schedule(bytes(piece), pause, len(data) > held)

    def note_answer(self, data, gaps, owner, broken, held):
        """Logs the answer frame by frame as it goes out: its bytes, when its
        last byte comes after the echo, and whether a trick broke it or
        holds it back."""
        parts, t = [], 0.0
        for i, b in enumerate(data):
            if i:
                t += gaps[i]
            if i == 0 or owner[i] != owner[i - 1]:
                parts.append([owner[i], "", 0.0, False])
            parts[-1][1] += "%02x" % b
            parts[-1][2] = t
            parts[-1][3] = parts[-1][3] or i >= held
        self.note("answer " + " ".join(
            "%s%s%s@%d" % ("x" if n in broken else "", "h" if h else "", hexes, round(at * 1000))
            for n, hexes, at, h in parts))

    def schedule(self, data, pause=0.0, held=False):
        """data goes out `pause` seconds after what is on its way before it
        (or after now): the line keeps the order of the bytes. Held data
        waits for `release`, and all that comes after it."""
        now = time.monotonic()
        last = self.queue[-1][0] if self.queue else None
        start = now if last is None else max(now, last)
        self.queue.append([None if held or (self.queue and last is None) else start + pause, data, pause])
        self.flush_queue()

    def release(self):
        t = time.monotonic()
        for entry in self.queue:
            if entry[0] is None:
                t += entry[2]
                entry[0] = t
            else:
                t = max(t, entry[0])
        self.note("release")
        self.flush_queue()

    def flush_queue(self):
        now = time.monotonic()
        while self.queue and self.queue[0][0] is not None and self.queue[0][0] <= now:
            self.write(self.queue.pop(0)[1])

    def write(self, data):
        if not self.port_open:
            return
        self.note("tx " + " ".join("%02x" % b for b in data))
        # The line runs at its own pace: what the driver has no room for is
        # lost on the receiving side, as with a real port.
        try:
            n = os.write(self.master, data)
        except BlockingIOError:
            n = 0
        except OSError:
            return
        if n < len(data):
            self.note("overrun %d" % (len(data) - n))

    # --- the control channel ------------------------------------------------------------

    def accept(self, _):
        try:
            conn, _ = self.server.accept()
        except BlockingIOError:
            return
        conn.setblocking(False)
        self.sel.register(conn, selectors.EVENT_READ, self.make_reader(conn))

    def make_reader(self, conn):
        buf = bytearray()

        def reader(_):
            try:
                data = conn.recv(4096)
            except BlockingIOError:
                return
            except OSError:
                data = b""
            if not data:
                self.sel.unregister(conn)
                conn.close()
                return
            buf.extend(data)
            while b"\n" in buf:
                line, _, rest = bytes(buf).partition(b"\n")
                buf[:] = rest
                reply = self.command(line.decode("ascii", "replace").strip())
                try:
                    conn.setblocking(True)
                    conn.sendall(("".join(r + "\n" for r in reply) + ".\n").encode("ascii"))
                    conn.setblocking(False)
                except OSError:
                    pass
        return reader

    def status(self):
        fw = self.fw
        sel = fw.selections()
        fields = [("open", int(self.port_open)), ("attached", int(self.attached)), ("muted", int(self.muted)),
                  ("slow", int(self.slow * 1000)), ("queued", len(self.queue)),
                  ("held", sum(1 for entry in self.queue if entry[0] is None)),
                  ("quiet", int((time.monotonic() - self.last_activity) * 1000))]
        try:
            attrs = termios.tcgetattr(self.master)
            iflag, oflag, cflag, lflag = attrs[0:4]
            size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
            parity = "N" if not cflag & termios.PARENB else ("O" if cflag & termios.PARODD else "E")
            raw = not (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) and \
                not (iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.ISTRIP | termios.IXON)) and \
                not (oflag & termios.OPOST)
            fields += [("baud", BAUDS.get(attrs[5], 0)),
                       ("bits", size), ("parity", parity), ("stop", 2 if cflag & termios.CSTOPB else 1),
                       ("raw", int(raw)), ("rtscts", int(bool(cflag & termios.CRTSCTS))),
                       ("xonxoff", int(bool(iflag & (termios.IXON | termios.IXOFF))))]
        except (termios.error, KeyError):
            pass
        fields += [("level", fw.level()), ("page", sel[0]), ("sel1", sel[1]), ("sel2", sel[2]),
                   ("sel3", sel[3])]
        fields += [(k, fw.live[k]) for k in ITEMS]
        fields += [("p%d%s" % (m, k), fw.profiles[m][k]) for m in range(3) for k in ITEMS]
        fields += [("duty", fw.duty), ("smart", fw.smart)]
        return [" ".join("%s=%s" % f for f in fields)]

    def command(self, line):
        words = line.split()
        if not words:
            return ["error empty"]
        cmd, args = words[0].lower(), words[1:]
        if cmd == "press" and len(args) == 1 and args[0].isdigit() and 1 <= int(args[0]) <= 8:
            self.note("press %s" % args[0])
            self.act(int(args[0]))
            return ["ok"]
        if cmd == "status":
            return self.status()
        if cmd == "log":
            return list(self.log)
        if cmd == "clear":
            self.log = []
            return ["ok"]
        if cmd == "reset":
            self.reset()
            self.note("reset")
            return ["ok"]
        if cmd == "mute" and args in (["on"], ["off"]):
            self.muted = args[0] == "on"
            return ["ok"]
        if cmd == "raw" and args:
            try:
                data = bytes(int(a, 16) for a in args)
            except ValueError:
                return ["error bytes"]
            self.schedule(data)
            return ["ok"]
        trick = self.trick(cmd, args)
        if trick is not None:
            return trick
        if cmd == "calm" and not args:
            self.slow = 0.0
            self.split_next = self.late_next = self.cut_next = self.error_next = self.hold_next = None
            self.lose_next = False
            return ["ok"]
        if cmd == "release" and not args:
            self.release()
            return ["ok"]
        if cmd == "detach":
            self.detach()
            return ["ok"]
        if cmd == "attach":
            self.attach()
            return ["ok"]
        if cmd == "quit":
            self.running = False
            return ["ok"]
        return ["error unknown command"]

    def trick(self, cmd, args):
        """The commands that arm what a real line and panel may do; None
        for other commands."""
        def number(lo, hi, base=10):
            def parse(a):
                v = int(a, base)
                if not lo <= v <= hi:
                    raise ValueError(a)
                return v
            return parse

        def ms(a):
            return number(0, 600000)(a) / 1000.0

        def arm(name):
            return lambda *values: setattr(self, name, values[0] if len(values) == 1 else values)

        # command: (its arguments' parsers, their defaults (None: required), what it arms)
        tricks = {
            "split": ((number(1, 1000), ms), (2, 0.15), arm("split_next")),
            "late": ((ms,), (None,), arm("late_next")),
            "lose": ((), (), lambda: setattr(self, "lose_next", True)),
            "cut": ((number(0, BLOCK_SIZE - 1),), (4,), arm("cut_next")),
            "slow": ((ms,), (None,), arm("slow")),
            "error": ((number(0, 1000), number(0, 255, 16)), (0, 0), arm("error_next")),
            "hold": ((number(0, 1000),), (1,), arm("hold_next")),
        }
        if cmd not in tricks:
            return None
        parsers, defaults, action = tricks[cmd]
        if len(args) > len(parsers):
            return ["error arguments"]
        try:
            values = [parse(a) for parse, a in zip(parsers, args)] + list(defaults[len(args):])
        except ValueError:
            return ["error arguments"]
        if None in values:
            return ["error arguments"]
        action(*values)
        return ["ok"]

    # --- main loop ------------------------------------------------------------------------

    def run(self):
        while self.running:
            timeout = 0.02
            if self.queue and self.queue[0][0] is not None:
                timeout = max(0.0, min(timeout, self.queue[0][0] - time.monotonic()))
            for key, _ in self.sel.select(timeout):
                key.data(key.fileobj)
            self.watch_line()
            self.flush_queue()
        self.close()

    def close(self):
        self.detach()
        for path in (self.portfile,):
            try:
                os.unlink(path)
            except OSError:
                pass


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    state = os.path.abspath(sys.argv[1])
    os.makedirs(state, exist_ok=True)
    sim = Simulator(state)

    def stop(*_):
        sim.running = False
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sim.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
