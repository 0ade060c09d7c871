#!/usr/bin/env python3
"""Writes the small video corpus files of the frame fuzz targets (run once; the files are kept in the tree).

Each file: one byte naming the codec (0 H.264, 1 H.265), then records of
[kind: 1 video, 2 audio][length: u16 big-endian][bytes]; a video record is one access unit as a device
sends it (Annex B start codes). The streams are three 32x32 frames made by ffmpeg, SEI units left out.
Usage: make_video_corpus.py OUT_DIR [OUT_DIR...]
"""
import os
import subprocess
import sys
import tempfile


def nal_units(data):
    starts = []
    i = 0
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    units = []
    for n, s in enumerate(starts):
        end = starts[n + 1] - 3 if n + 1 < len(starts) else len(data)
        unit = data[s:end]
        while unit.endswith(b"\x00"):
            unit = unit[:-1]
        units.append(unit)
    return units


def access_units(data, hevc):
    aus, cur = [], b""
    for u in nal_units(data):
        kind = (u[0] >> 1) & 0x3F if hevc else u[0] & 0x1F
        if (hevc and kind in (39, 40)) or (not hevc and kind == 6):
            continue  # SEI
        cur += b"\x00\x00\x00\x01" + u
        if (hevc and kind < 32) or (not hevc and kind in (1, 5)):
            aus.append(cur)
            cur = b""
    return aus


def stream(hevc):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "v")
        codec = ["-c:v", "libx265", "-x265-params", "log-level=none:keyint=2", "-f", "hevc"] if hevc else \
                ["-c:v", "libx264", "-g", "2", "-bsf:v", "h264_mp4toannexb", "-f", "h264"]
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=32x32:rate=5", "-frames:v", "3", "-preset", "ultrafast"] + codec + [out],
                       check=True)
        return open(out, "rb").read()


def record(kind, b):
    return bytes([kind]) + len(b).to_bytes(2, "big") + b


def main():
    files = {}
    for hevc in (False, True):
        aus = access_units(stream(hevc), hevc)
        alaw = bytes((0xD5 ^ (i * 7)) & 0xFF for i in range(160))  # 20 ms of A-law
        body = b"".join(record(1, a) + record(2, alaw) for a in aus)
        files["h265.bin" if hevc else "h264.bin"] = bytes([1 if hevc else 0]) + body
    for out in sys.argv[1:]:
        os.makedirs(out, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
