#!/usr/bin/env python3
"""The Windows build on a real console: Wine gives a program whose standard
streams are a terminal a console of its own, which takes the program's
UTF-16 text (WriteConsoleW) and shows it on the terminal in UTF-8.

    wine_console.py PROGRAM WINE

runs PROGRAM under WINE on a pseudo-terminal in a folder of two tables
whose names no ANSI code page holds, presses Enter when the program asks
for it, and checks that the console showed each name exactly.
"""

import os
import pty
import re
import sys
import tempfile
import termios

NAMES = ["\u03a9mega.qb", "\u4e2d\u6587.qb"]


def run_on_terminal(command, folder):
    """The whole output of `command` on a terminal, and its exit status."""
    pid, terminal = pty.fork()
    if pid == 0:
        # Enter reaches the console as the CR that a terminal sends, and
        # only the program's text comes back: Wine's console leaves the
        # terminal's own CR-to-LF and echo on, and takes no LF for Enter.
        attributes = termios.tcgetattr(0)
        attributes[0] &= ~termios.ICRNL
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(0, termios.TCSANOW, attributes)
        os.chdir(folder)
        # The terminal in UTF-8, and none of Wine's own messages on it.
        os.environ["LANG"] = "C.UTF-8"
        os.environ["WINEDEBUG"] = "-all"
        os.execv(command[0], command)
    output, answered = b"", False
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the terminal is gone with the program
            break
        if not chunk:
            break
        output += chunk
        # Enter, as a terminal sends it, once the program waits for it.
        if not answered and b"Press Enter" in output:
            os.write(terminal, b"\r")
            answered = True
    _, status = os.waitpid(pid, 0)
    return output, os.waitstatus_to_exitcode(status)


def main():
    program, wine = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        for name in NAMES:
            with open(os.path.join(folder, name), "wb") as table:
                table.write(b"DATA=1 2;\r\n")
        output, status = run_on_terminal([wine, program], folder)
    # The console's own control sequences (the cursor shown and hidden) and
    # the terminal's CR before each LF are not the program's.
    text = re.sub(r"\x1b\[[?0-9;]*[A-Za-z]", "", output.decode("utf-8", "replace")).replace("\r", "")
    lines = [line for line in text.split("\n") if line]
    expected = sorted("IN: " + name for name in NAMES) + ["Nfiles: 2 Press Enter"]
    got = sorted(lines[:-1]) + lines[-1:]
    if status != 0 or got != expected:
        print(f"exit status {status}, console: {lines!r}; expected {expected!r}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
