#!/usr/bin/env python3
"""Runs against a neighbour who races them, natively and through the npm package.

    race_test.py [--runs=NATIVE_RUNS,NPM_RUNS] NATIVE NPM_COMMAND [NODE]

NATIVE is the built program, NPM_COMMAND the command of the npm package
installed alone (node_modules/.bin/quorjet), which runs in WebAssembly, and
NODE the Node.js that starts it. The run is root's and the neighbour is user
nobody, who may write in the run's folder; each race is run 2,000 times
natively and 300 times through the npm command (or as --runs says), and
counts what the neighbour won:

- a folder swap: root's link a.qb.js -> pub/a.qb.js, and nobody exchanges
  the folder pub for their link to a folder only root may enter
  (renameat2 with RENAME_EXCHANGE), again and again: a script written there
  is one written where nobody chose;
- a link swap: nobody exchanges root's link itself for their own link into
  that folder, no longer than root's, and back;
- a watcher: nobody watches the folder of a private (0600) script with
  inotify and opens every file that appears there while the script is
  replaced: any file of the run's opened is a private script read.

Fails where the neighbour won once. Needs root, and exits 77 without it.
"""

import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap

NOBODY = 65534
NATIVE_RUNS = 2000
NPM_RUNS = 300
TABLE = b'STUB="a";\r\nVALUES("a")="x","y";\r\nDATA=\r\n1 2;\r\n'
# A table whose conversion takes a while, for the watcher.
BIG_TABLE = b'STUB="a";\r\nDATA=\r\n' + (b"1 2 3 4 5 6 7 8 9 " * 100 + b"\r\n") * 1100 + b";\r\n"

# The neighbour's part of each race, a loop that runs until it is killed.
EXCHANGER = textwrap.dedent("""
    import ctypes, sys
    libc = ctypes.CDLL(None, use_errno=True)
    AT_FDCWD, RENAME_EXCHANGE = -100, 2
    first, second = (name.encode() for name in sys.argv[1:3])
    while True:
        libc.renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE)
""")
WATCHER = textwrap.dedent("""
    import ctypes, os, struct, sys
    libc = ctypes.CDLL(None, use_errno=True)
    IN_CREATE, IN_MOVED_TO = 0x100, 0x80
    folder = sys.argv[1]
    fd = libc.inotify_init1(0)
    libc.inotify_add_watch(fd, folder.encode(), IN_CREATE | IN_MOVED_TO)
    print("watching", flush=True)
    while True:
        events = os.read(fd, 65536)
        at = 0
        while at < len(events):
            _, _, _, size = struct.unpack_from("iIII", events, at)
            name = events[at + 16:at + 16 + size].rstrip(b"\\0").decode()
            at += 16 + size
            if not name.startswith(".quorjet-"):
                continue
            try:
                with open(os.path.join(folder, name), "rb") as opened:
                    opened.read(1)
                print(name, flush=True)
            except OSError:
                pass
""")


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def neighbour(code, *args, **options):
    return subprocess.Popen([sys.executable, "-c", code, *args], preexec_fn=as_nobody, **options)


def run(command, folder):
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)


def shared_folder(root, name):
    folder = os.path.join(root, name)
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    with open(os.path.join(folder, "a.qb"), "wb") as table:
        table.write(TABLE)
    return folder


def folder_swap(command, runs, root, secret):
    """Writes into `secret` while nobody swaps the folder on the way."""
    folder = shared_folder(root, "folder-swap")
    os.symlink("pub/a.qb.js", os.path.join(folder, "a.qb.js"))
    pub = os.path.join(folder, "pub")
    os.mkdir(pub)
    os.chown(pub, NOBODY, NOBODY)
    decoy = os.path.join(folder, "decoy")
    os.symlink(secret, decoy)
    os.lchown(decoy, NOBODY, NOBODY)
    return race(command, runs, folder, secret, [EXCHANGER, pub, decoy])


def link_swap(command, runs, root, secret):
    """Writes into `secret` while nobody swaps root's link away and back."""
    folder = shared_folder(root, "link-swap")
    os.mkdir(os.path.join(folder, "public_html"))
    link = os.path.join(folder, "a.qb.js")
    os.symlink("public_html/a.qb.js", link)
    decoy = os.path.join(folder, "decoy")
    target = os.path.relpath(os.path.join(secret, "a.qb.js"), folder)
    assert len(target) <= len("public_html/a.qb.js"), target
    os.symlink(target, decoy)
    os.lchown(decoy, NOBODY, NOBODY)
    return race(command, runs, folder, secret, [EXCHANGER, link, decoy])


def race(command, runs, folder, secret, attack):
    attacker = neighbour(*attack)
    won = 0
    try:
        for _ in range(runs):
            run(command, folder)
            for name in os.listdir(secret):
                os.unlink(os.path.join(secret, name))
                won += 1
    finally:
        attacker.kill()
        attacker.wait()
    return won


def watched(command, runs, root, _secret):
    """Files of the run's that nobody opened while a private script was replaced."""
    folder = os.path.join(root, "watched")
    os.mkdir(folder)
    with open(os.path.join(folder, "a.qb"), "wb") as table:
        table.write(BIG_TABLE)
    script = os.path.join(folder, "a.qb.js")
    with open(script, "wb"):
        pass
    os.chmod(script, 0o600)
    watcher = neighbour(WATCHER, folder, stdout=subprocess.PIPE)
    try:
        assert watcher.stdout.readline() == b"watching\n"
        for _ in range(runs):
            converted = run(command, folder)
            assert converted.returncode == 0, converted.stdout
    finally:
        watcher.kill()
        opened = watcher.communicate()[0].splitlines()
    return len(opened)


def main():
    args = sys.argv[1:]
    native_runs, npm_runs = NATIVE_RUNS, NPM_RUNS
    if args and args[0].startswith("--runs="):
        try:
            native_runs, npm_runs = (int(n) for n in args.pop(0)[len("--runs="):].split(","))
        except ValueError:
            raise SystemExit(__doc__)
    if len(args) < 2:
        raise SystemExit(__doc__)
    if os.geteuid() != 0:
        print("SKIPPED: the neighbour is another user, which needs root")
        raise SystemExit(77)
    native, npm_command = (os.path.abspath(arg) for arg in args[0:2])
    node = args[2] if len(args) > 2 else "node"
    commands = [("native", [native], native_runs), ("npm", [node, npm_command], npm_runs)]
    failures = []
    for race_name, race_of in [("folder swap", folder_swap), ("link swap", link_swap), ("watcher", watched)]:
        for how, command, runs in commands:
            root = tempfile.mkdtemp(prefix="quorjet-race-")
            try:
                os.chmod(root, 0o755)
                secret = os.path.join(root, "secret")
                os.mkdir(secret, 0o700)
                won = race_of(command, runs, root, secret)
            finally:
                shutil.rmtree(root)
            print(f"{race_name}, {how}: the neighbour won {won} of {runs} runs", flush=True)
            if won:
                failures.append(f"{race_name}, {how}")
    if failures:
        raise SystemExit("the neighbour won: " + "; ".join(failures))


if __name__ == "__main__":
    main()
