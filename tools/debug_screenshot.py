#!/usr/bin/env python3
"""Drives a headless run through the TCP debug server to a screenshot PNG.

Starts velmora_run with the given arguments and --tcp on a free loopback port, runs the
asked number of frames with the asked keys held, takes a screenshot, writes it as PNG and
ends the run ("quit"). With --connect it attaches to a server that is already running
(headless or observe mode) instead, and leaves it running.

    tools/debug_screenshot.py --frames 120 --keys A,RIGHT --out shot.png -- \\
        --rom game.gba --rom-sha1 <sha1> --bios bios.bin

Only the Python standard library is used.
"""

import argparse
import json
import os
import socket
import struct
import subprocess
import sys
import time
import zlib

KEY_BITS = {"A": 0, "B": 1, "SELECT": 2, "START": 3, "RIGHT": 4, "LEFT": 5, "UP": 6, "DOWN": 7, "R": 8, "L": 9}


class DebugClient:
    """One connection to the debug server: a JSON line out, a JSON line back."""

    def __init__(self, port, timeout=60.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.reader = self.sock.makefile("rb")

    def request(self, **fields):
        self.sock.sendall(json.dumps(fields).encode() + b"\n")
        line = self.reader.readline()
        if not line:
            raise RuntimeError("the debug server closed the connection")
        reply = json.loads(line)
        if not reply.get("ok"):
            raise RuntimeError("%s: %s" % (fields.get("cmd"), reply.get("error", line.decode().strip())))
        return reply

    def close(self):
        self.reader.close()
        self.sock.close()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect_when_ready(port, process, seconds=30.0):
    end = time.monotonic() + seconds
    while True:
        try:
            return DebugClient(port)
        except OSError:
            if process is not None and process.poll() is not None:
                raise RuntimeError("velmora_run ended with exit code %d before it listened" % process.returncode)
            if time.monotonic() > end:
                raise RuntimeError("no debug server on 127.0.0.1:%d" % port)
            time.sleep(0.05)


def keyinput_for(names):
    """KEYINPUT with the named keys held (a clear bit is a pressed key)."""
    mask = 0
    for name in filter(None, (n.strip().upper() for n in names.split(","))):
        if name not in KEY_BITS:
            raise ValueError("unknown key %r (keys: %s)" % (name, ", ".join(KEY_BITS)))
        mask |= 1 << KEY_BITS[name]
    return 0x3FF & ~mask


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG, written to a temporary file and renamed over the target."""
    stride = width * 3
    raw = b"".join(b"\x00" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    tmp = "%s.tmp.%d" % (path, os.getpid())
    with open(tmp, "wb") as f:
        f.write(png)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def default_velmora_run():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(os.path.dirname(here), "build", "bin", "velmora_run")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velmora-run", default=default_velmora_run(), help="the driver to start")
    parser.add_argument("--connect", type=int, metavar="PORT", help="attach to a running server instead")
    parser.add_argument("--frames", type=int, default=60, help="frames to run first (headless only)")
    parser.add_argument("--keys", default="", help="keys held while running, e.g. A,RIGHT")
    parser.add_argument("--out", default="screenshot.png", help="the PNG to write")
    parser.add_argument("run_args", nargs="*", help="velmora_run arguments (after --)")
    args = parser.parse_args(argv)
    if not 0 <= args.frames <= 1000000:
        parser.error("--frames must lie in 0..1000000")

    process = None
    port = args.connect
    if port is None:
        port = free_port()
        process = subprocess.Popen([args.velmora_run] + args.run_args + ["--tcp", str(port)],
                                   stdout=subprocess.DEVNULL)
    client = None
    try:
        client = connect_when_ready(port, process)
        if process is not None:
            client.request(cmd="run_frames", n=args.frames, keyinput=keyinput_for(args.keys))
        elif args.keys:
            client.request(cmd="set_keyinput", value=keyinput_for(args.keys))
        shot = client.request(cmd="screenshot")
        width, height = shot["w"], shot["h"]
        write_png(args.out, width, height, bytes.fromhex(shot["data"]))
        print("wrote %s (%dx%d)" % (args.out, width, height))
        if process is not None:
            client.request(cmd="quit")
    finally:
        if client is not None:
            client.close()
        if process is not None:
            try:
                code = process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                code = process.wait()
            if code != 0:
                print("velmora_run ended with exit code %d" % code, file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (RuntimeError, ValueError, OSError) as error:
        print("debug_screenshot: %s" % error, file=sys.stderr)
        sys.exit(1)
