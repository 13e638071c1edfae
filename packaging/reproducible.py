#!/usr/bin/env python3
"""Makes packages the same bytes wherever and whenever they are built.

    reproducible.py --source DIR [--sums FOLDER] PACKAGE...
    reproducible.py --source DIR --print-time

rewrites each package (.tar.gz or .tgz, .zip, .deb) in place from its own
contents: entries sorted by name, owned by root (0/0), permissions as
0644/0755 by whether anything may execute the file, every time the source's
time, no time or name in a gzip header. The source's time is
SOURCE_DATE_EPOCH where it is set, else the time of DIR's last commit, else
the modification time of DIR/CHANGELOG.md (a source tree unpacked from an
archive). Then FOLDER/SHA256SUMS (FOLDER: where the packages are, unless
they are to be moved there) lists them by name, with whatever else it
listed that is still there, in the form `sha256sum -c` checks.
--print-time prints the source's time, for the tools that make the
packages' contents.
"""

import argparse
import gzip
import hashlib
import io
import os
import subprocess
import tarfile
import time
import zipfile

# A zip entry's time starts in 1980; tar and ar take any time.
ZIP_EARLIEST = 315532800


def source_time(source):
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        commit = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
                                capture_output=True, text=True).stdout.strip()
        if commit:
            return int(commit)
    except (OSError, subprocess.CalledProcessError):
        pass
    return int(os.stat(os.path.join(source, "CHANGELOG.md")).st_mtime)


def mode_of(mode, is_dir):
    return 0o755 if is_dir or mode & 0o111 else 0o644


def gzipped(data):
    # No time and no name in the gzip header: the entries inside carry the
    # time.
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=9, mtime=0) as stream:
        stream.write(data)
    return out.getvalue()


def retarred(data, epoch):
    """A tar archive's bytes (plain or gzipped), rewritten; gzipped out."""
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:*") as archive:
        members = [(member, archive.extractfile(member).read() if member.isfile() else None)
                   for member in archive.getmembers()]
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for member, content in sorted(members, key=lambda pair: pair[0].name):
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.mtime = epoch
            if not member.issym() and not member.islnk():
                member.mode = mode_of(member.mode, member.isdir())
            member.pax_headers = {}
            archive.addfile(member, io.BytesIO(content) if content is not None else None)
    return gzipped(out.getvalue())


def rezipped(data, epoch):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    when = max(epoch, ZIP_EARLIEST)
    # gmtime, not localtime: the same bytes in every time zone.
    stamp = time.gmtime(when)[:6]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for info, content in sorted(entries, key=lambda pair: pair[0].filename):
            is_dir = info.filename.endswith("/")
            entry = zipfile.ZipInfo(info.filename, stamp)
            entry.create_system = 3  # Unix, so that the permissions below count
            entry.external_attr = (mode_of(info.external_attr >> 16, is_dir) | (0o040000 if is_dir else 0o100000)) << 16
            if is_dir:
                entry.external_attr |= 0x10
            entry.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
            archive.writestr(entry, content)
    return out.getvalue()


def ar_members(data):
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    position, members = 8, []
    while position < len(data):
        header = data[position:position + 60]
        name = header[:16].decode().rstrip().rstrip("/")
        size = int(header[48:58].decode())
        members.append((name, data[position + 60:position + 60 + size]))
        position += 60 + size + size % 2
    return members


def redebbed(data, epoch):
    """A Debian package: its members in their order, each tar rewritten."""
    out = bytearray(b"!<arch>\n")
    for name, content in ar_members(data):
        if name.endswith(".tar.gz"):
            content = retarred(content, epoch)
        elif name != "debian-binary":
            raise ValueError(f"no known kind of member: {name}")
        header = f"{name:<16}{epoch:<12}{0:<6}{0:<6}{0o100644:<8o}{len(content):<10}`\n"
        out += header.encode() + content
        if len(content) % 2:
            out += b"\n"
    return bytes(out)


def rewritten(path, epoch):
    with open(path, "rb") as file:
        data = file.read()
    if path.endswith((".tar.gz", ".tgz")):
        return retarred(data, epoch)
    if path.endswith(".zip"):
        return rezipped(data, epoch)
    if path.endswith(".deb"):
        return redebbed(data, epoch)
    raise SystemExit(f"{path}: no known kind of package")


def update_sums(folder, packages):
    sums_path = os.path.join(folder, "SHA256SUMS")
    sums = {}
    if os.path.exists(sums_path):
        with open(sums_path) as file:
            for line in file:
                digest, name = line.rstrip("\n").split("  ", 1)
                if os.path.exists(os.path.join(folder, name)):
                    sums[name] = digest
    for path in packages:
        with open(path, "rb") as file:
            sums[os.path.basename(path)] = hashlib.sha256(file.read()).hexdigest()
    with open(sums_path + ".new", "w") as file:
        file.writelines(f"{sums[name]}  {name}\n" for name in sorted(sums))
    os.replace(sums_path + ".new", sums_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--sums")
    parser.add_argument("--print-time", action="store_true")
    parser.add_argument("packages", nargs="*")
    arguments = parser.parse_args()
    epoch = source_time(arguments.source)
    if arguments.print_time:
        print(epoch)
        return
    for path in arguments.packages:
        data = rewritten(path, epoch)
        with open(path + ".new", "wb") as file:
            file.write(data)
        os.replace(path + ".new", path)
    folders = {os.path.dirname(os.path.abspath(path)) for path in arguments.packages}
    if arguments.sums is None and len(folders) > 1:
        raise SystemExit("packages in several folders: say where SHA256SUMS goes (--sums)")
    update_sums(arguments.sums or folders.pop(), arguments.packages)


if __name__ == "__main__":
    main()
