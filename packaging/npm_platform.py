#!/usr/bin/env python3
"""Packs a native program as the npm package of its platform.

    npm_platform.py --source DIR --version V --platform OS-CPU [--sums] PROGRAM FOLDER

writes FOLDER/quorjet-OS-CPU-V.tgz: the package `quorjet-OS-CPU`, whose
`os` and `cpu` fields let npm install it only there, holding PROGRAM as
bin/quorjet (bin/quorjet.exe on Windows) and the license. OS and CPU are
Node.js's names (process.platform, process.arch): linux-x64, linux-arm64,
win32-x64. The npm package `quorjet` lists each of them as an optional
dependency of its own version, and its command starts the one installed.
The tarball is made as `npm pack` makes one, in the same bytes wherever
and whenever it is built (reproducible.py); --sums lists it in
FOLDER/SHA256SUMS.
"""

import argparse
import io
import json
import os
import tarfile

import reproducible


def manifest(name, version, system, cpu):
    return {
        "name": name,
        "version": version,
        "description": f"The native quorjet program for {system}-{cpu}, which the quorjet command runs there",
        "license": "MIT",
        "os": [system],
        "cpu": [cpu],
        "files": ["bin/", "LICENSE"],
        "preferUnplugged": True,
    }


def packed(files, epoch):
    """A tarball of `files` (name, bytes, mode) under package/, as npm packs."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as archive:
        for name, content, mode in files:
            entry = tarfile.TarInfo("package/" + name)
            entry.size = len(content)
            entry.mode = mode
            archive.addfile(entry, io.BytesIO(content))
    return reproducible.retarred(out.getvalue(), epoch)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--platform", required=True, choices=["linux-x64", "linux-arm64", "win32-x64"])
    parser.add_argument("--sums", action="store_true")
    parser.add_argument("program")
    parser.add_argument("folder")
    arguments = parser.parse_args()
    system, cpu = arguments.platform.split("-")
    name = f"quorjet-{arguments.platform}"
    with open(arguments.program, "rb") as file:
        program = file.read()
    with open(os.path.join(arguments.source, "LICENSE"), "rb") as file:
        license_text = file.read()
    package_json = json.dumps(manifest(name, arguments.version, system, cpu), indent=2) + "\n"
    files = [
        ("package.json", package_json.encode(), 0o644),
        ("LICENSE", license_text, 0o644),
        ("bin/quorjet.exe" if system == "win32" else "bin/quorjet", program, 0o755),
    ]
    tarball = os.path.join(arguments.folder, f"{name}-{arguments.version}.tgz")
    os.makedirs(arguments.folder, exist_ok=True)
    with open(tarball + ".new", "wb") as file:
        file.write(packed(files, reproducible.source_time(arguments.source)))
    os.replace(tarball + ".new", tarball)
    if arguments.sums:
        reproducible.update_sums(arguments.folder, [tarball])


if __name__ == "__main__":
    main()
