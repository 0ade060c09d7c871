#!/usr/bin/env python3
"""Writes the UI kit's placeholder pictures into resources/: flat colour boxes with a dark frame, at fixed
sizes in points (@2x files), under the names the alerts and HUDs load. Their sizes set the alerts'
geometry, so the tests rely on them; run again only when a size here changes."""
import os
import struct
import sys
import zlib

PICTURES = [
    # name, width, height (points), RGB
    ("Alert_head", 280, 60, (0x21, 0xC9, 0xB8)),
    ("retip_Icon", 80, 80, (0xFF, 0x99, 0x66)),
    ("Alert_head_update", 280, 125, (0x33, 0x99, 0xFF)),
    ("Alert_head_reminder", 280, 75, (0x66, 0xCC, 0x99)),
    ("icon-vip-alert", 200, 126, (0xFF, 0xCC, 0x33)),
    ("demohome_update_cancel_icon_n", 30, 30, (0x99, 0x99, 0x99)),
    ("demohome_update_cancel_icon_p", 30, 30, (0x66, 0x66, 0x66)),
    ("demohome_alarm_bg_pic", 200, 75, (0xFF, 0x66, 0x66)),
    ("demohome_alarm_bg_pic_cloud", 200, 75, (0x21, 0xC9, 0xB8)),
    ("demohome_alarm_bg_pic_cloud_icon_en", 40, 20, (0x33, 0x99, 0xFF)),
    ("demohome_alarm_bg_pic_cloud_icon_zh-Hans", 40, 20, (0x33, 0x99, 0xFF)),
    ("demohome_alarm_bg_pic_cloud_icon_zh-Hant", 40, 20, (0x33, 0x99, 0xFF)),
    ("hidden_password_Icon", 20, 20, (0xAA, 0xAA, 0xAA)),
    ("showPwd_Icon", 20, 20, (0x21, 0xC9, 0xB8)),
    ("no_select_Icon_new", 15, 15, (0xFF, 0xFF, 0xFF)),
    ("select_Icon_new", 15, 15, (0x21, 0xC9, 0xB8)),
    ("bg-alarm-slider", 20, 20, (0x21, 0xC9, 0xB8)),
    ("ProgressHUD.bundle/progresshud-success", 28, 28, (0x21, 0xC9, 0xB8)),
    ("ProgressHUD.bundle/progresshud-error", 28, 28, (0xFF, 0x66, 0x66)),
    ("nav_back", 12, 21, (0x33, 0x33, 0x33)),
    ("no_select_Icon", 25, 25, (0xFF, 0xFF, 0xFF)),
    ("select_Icon", 25, 25, (0x21, 0xC9, 0xB8)),
    ("mor_logOut", 250, 44, (0x21, 0xC9, 0xB8)),
    ("con_fieldUnSec", 250, 40, (0xF4, 0xF6, 0xF8)),
]


def png(width, height, rgb):
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            edge = x < 2 or y < 2 or x >= width - 2 or y >= height - 2
            row += bytes((0x20, 0x20, 0x20, 0xFF) if edge else (*rgb, 0xFF))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        path = os.path.join(root, name + "@2x.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png(w * 2, h * 2, rgb))
    return 0


if __name__ == "__main__":
    sys.exit(main())
