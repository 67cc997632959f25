"""nutzlast.py BLOCK FOLDER: unpacks a deliverable's payload block ("KAY", one zstd frame, the
length of both) as the launcher lays it out, into FOLDER, and prints the entry names in the
order of the stream, separated by blanks ("\\" between folders, as the stream writes them)."""
import os
import struct
import subprocess
import sys

block_datei, aus = sys.argv[1], sys.argv[2]
b = open(block_datei, "rb").read()
assert b[:3] == b"KAY", "Magie"
assert struct.unpack("<Q", b[-8:])[0] == len(b) - 8, "Laenge"
s = subprocess.run(["zstd", "-q", "-d", "-c"], input=b[3:-8], stdout=subprocess.PIPE, check=True).stdout
pos, namen = 0, []
while True:
    ende = pos
    while s[ende:ende + 2] != b"\0\0":
        ende += 2
    name = s[pos:ende].decode("utf-16-le")
    pos = ende + 2
    if not name:
        break
    groesse = struct.unpack("<Q", s[pos:pos + 8])[0]
    pos += 8
    ziel = os.path.join(aus, *name.split("\\"))
    os.makedirs(os.path.dirname(ziel), exist_ok=True)
    open(ziel, "wb").write(s[pos:pos + groesse])
    pos += groesse
    namen.append(name)
assert pos == len(s), "Rest hinter dem Ende"
print(" ".join(namen))
