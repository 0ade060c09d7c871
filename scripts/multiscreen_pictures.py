#!/usr/bin/env python3
"""Writes the placeholder pictures of the multi-screen view and its video controls into resources/ (@2x files,
sizes in points), as flat boxes with a dark frame made by placeholder_pictures.py: the tile's retry icon and
add window, the pan-tilt pad, arrows and slider thumb, the layout chooser's check mark, the privacy cover and
the device chooser's check boxes, section arrows and row icons, the operation pad's and both tool bars' buttons and the hold-to-talk microphone. Run again only when a picture here changes."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from placeholder_pictures import png  # noqa: E402

PICTURES = [
    ("btn-retry", 17, 17, (0xCC, 0xCC, 0xCC)),
    ("btn-add-device", 24, 24, (0x21, 0xC9, 0xB8)),
    ("bg-ptz", 205, 205, (0xF0, 0xF2, 0xF4)),
    ("bg-ptz-line1", 205, 205, (0xF0, 0xF2, 0xF4)),
    ("bg-ptz-line2", 205, 205, (0xF0, 0xF2, 0xF4)),
    ("btn-ptz-up", 60, 30, (0xB4, 0xB8, 0xBC)),
    ("btn-ptz-down", 60, 30, (0xB4, 0xB8, 0xBC)),
    ("btn-ptz-left", 30, 60, (0xB4, 0xB8, 0xBC)),
    ("btn-ptz-right", 30, 60, (0xB4, 0xB8, 0xBC)),
    ("bg-slider-n", 20, 20, (0x21, 0xC9, 0xB8)),
    ("bg-slider-h", 20, 20, (0x1A, 0xA0, 0x93)),
    ("bg-select-stream", 12, 12, (0x21, 0xC9, 0xB8)),
    ("privacyHide_video_bg", 40, 30, (0x5A, 0x5D, 0x60)),
    ("chb-n", 20, 20, (0xFF, 0xFF, 0xFF)),
    ("chb-s", 20, 20, (0x21, 0xC9, 0xB8)),
    ("btn-open", 11, 11, (0x8C, 0x90, 0x94)),
    ("btn-close", 11, 11, (0xDC, 0xE0, 0xE4)),
    ("icon-IPC-onLine", 19, 19, (0x21, 0xC9, 0xB8)),
    ("icon-IPC-offLine", 19, 19, (0xB4, 0xB8, 0xBC)),
    ("icon-IPC-shared", 19, 19, (0xFF, 0xCC, 0x33)),
    ("icon-cat-onLine", 19, 19, (0x33, 0x99, 0xFF)),
    ("icon-cat-offLine", 19, 19, (0x8C, 0x90, 0x94)),
    ("icon-cat-shared", 19, 19, (0xFF, 0x99, 0x66)),
    ("fishEye_drag_add_device_select", 20, 20, (0x21, 0xC9, 0xB8)),
    ("dragView_triangle", 8, 5, (0xFF, 0xFF, 0xFF)),
    ("bg-operation", 240, 240, (0xF0, 0xF2, 0xF4)),
    ("bg-operation-line1", 240, 240, (0xF0, 0xF2, 0xF4)),
    ("bg-operation-line2", 240, 240, (0xF0, 0xF2, 0xF4)),
    ("btn-capture", 170, 85, (0xB4, 0xB8, 0xBC)),
    ("btn-record", 85, 170, (0xB4, 0xB8, 0xBC)),
    ("btn-playback", 85, 170, (0xB4, 0xB8, 0xBC)),
    ("btn-ptz", 170, 85, (0xB4, 0xB8, 0xBC)),
    ("btn-doubleTalk", 100, 100, (0x21, 0xC9, 0xB8)),
    ("btn-doubleTalk-h", 100, 100, (0x1A, 0xA0, 0x93)),
    ("btn-stopRecord-h", 85, 170, (0xFF, 0x66, 0x66)),
    ("icon-singleTalk-L", 30, 37, (0xFF, 0xFF, 0xFF)),
    ("icon-talk-animation", 13, 24, (0x21, 0xC9, 0xB8)),
    ("bg-video-toolBar", 375, 62, (0x32, 0x36, 0x3A)),
    ("btn-no-voice-n", 24, 24, (0xB4, 0xB8, 0xBC)),
    ("btn-no-voice-p", 24, 24, (0x8C, 0x90, 0x94)),
    ("btn-voice-n", 24, 24, (0x21, 0xC9, 0xB8)),
    ("btn-voice-p", 24, 24, (0x1A, 0xA0, 0x93)),
    ("btn_open_privacyHide_n", 24, 24, (0xB4, 0xB8, 0xBC)),
    ("btn_open_privacyHide_p", 24, 24, (0x8C, 0x90, 0x94)),
    ("btn_close_privacyHide_n", 24, 24, (0xFF, 0x99, 0x66)),
    ("btn_close_privacyHide_p", 24, 24, (0xCC, 0x77, 0x55)),
    ("btn-setting-video-n", 24, 24, (0xB4, 0xB8, 0xBC)),
    ("btn-setting-p", 24, 24, (0x8C, 0x90, 0x94)),
    ("btn-land-view-n", 24, 24, (0xB4, 0xB8, 0xBC)),
    ("btn-land-view-p", 24, 24, (0x8C, 0x90, 0x94)),
    ("btn-land-stream-n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn-land-stream-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-playback-n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn-land-playback-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-unAudio-n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn-land-unAudio-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-audio-n", 50, 50, (0x21, 0xC9, 0xB8)),
    ("btn-land-audio-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-record-n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn-land-record-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-stopRecord-n", 50, 50, (0x21, 0xC9, 0xB8)),
    ("btn-land-stopRecord-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-catpture-n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn-land-catpture-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-talk-n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn-land-talk-h", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn-land-talk-s", 50, 50, (0x21, 0xC9, 0xB8)),
    ("btn_open_privacyHide_land_n", 50, 50, (0x5A, 0x5D, 0x60)),
    ("btn_open_privacyHide_land_p", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn_close_privacyHide_land_n", 50, 50, (0xFF, 0x99, 0x66)),
    ("btn_close_privacyHide_land_p", 50, 50, (0xCC, 0x77, 0x55)),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(png(w * 2, h * 2, rgb))


if __name__ == "__main__":
    main()
