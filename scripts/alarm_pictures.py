#!/usr/bin/env python3
"""Writes the placeholder pictures of the alarm pages into resources/ (@2x files, sizes in points), drawn with
placeholder_pictures.py: the alarm video screen's play bar, tool and landscape buttons, the continue overlay's
play icon, the cloud alarm pop-up's card, picture and button, the promotional notice's cards, buttons and
currency sign, and the pull-to-refresh header's frames (a dot going round: "p1".."p18" while pulled, "r1".."r42"
while refreshing); and the shutter sound "aaa.wav" (a 60 ms click at 8 kHz). The sizes set the screens'
geometry, so the tests rely on them; run again only when a picture here changes."""
import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from placeholder_pictures import Canvas, png  # noqa: E402

GREY, DARK, TEAL, RED, WHITE = (0xB4, 0xB8, 0xBC), (0x5A, 0x5D, 0x60), (0x21, 0xC9, 0xB8), (0xFF, 0x66, 0x66), \
    (0xFF, 0xFF, 0xFF)
BLUE, ORANGE = (0x33, 0x99, 0xFF), (0xFF, 0x99, 0x66)

PICTURES = [
    # Portrait play bar: pause (teal) and play (grey) faces, full screen.
    ("btn-alarm-playback-pause-n", 25, 25, TEAL),
    ("btn-alarm-playback-pause-h", 25, 25, DARK),
    ("btn-alarm-playback-play-n", 25, 25, GREY),
    ("btn-alarm-playback-play-h", 25, 25, DARK),
    ("btn-alarm-playback-land-n", 25, 25, GREY),
    ("btn-alarm-playback-land-h", 25, 25, DARK),
    # Portrait tools: listening off and on, snapshot, record and stop.
    ("btn-alarm-playback-noVoice-n", 60, 60, GREY),
    ("btn-alarm-playback-noVoice-h", 60, 60, DARK),
    ("btn-alarm-playback-voice-n", 60, 60, TEAL),
    ("btn-alarm-playback-voice-h", 60, 60, DARK),
    ("btn-alarm-playback-capture-n", 60, 60, BLUE),
    ("btn-alarm-playback-capture-h", 60, 60, DARK),
    ("btn-alarm-playback-record-n", 60, 60, ORANGE),
    ("btn-alarm-playback-record-h", 60, 60, DARK),
    ("btn-alarm-playback-stopRecord-n", 60, 60, RED),
    ("btn-alarm-playback-stopRecord-h", 60, 60, DARK),
    # Landscape: pause and play, the side bar's tools, the top bar's back button.
    ("btn-playback-land-pause-n", 25, 25, TEAL),
    ("btn-playback-land-pause-h", 25, 25, DARK),
    ("btn-playback-land-play-n", 25, 25, WHITE),
    ("btn-playback-land-play-h", 25, 25, DARK),
    ("btn-playback-land-closeAudio-n", 50, 50, GREY),
    ("btn-playback-land-closeAudio-h", 50, 50, DARK),
    ("btn-playback-land-openVoice-n", 50, 50, TEAL),
    ("btn-playback-land-openVoice-h", 50, 50, DARK),
    ("btn-playback-land-capture-n", 50, 50, BLUE),
    ("btn-playback-land-capture-h", 50, 50, DARK),
    ("btn-playback-land-record-n", 50, 50, ORANGE),
    ("btn-playback-land-record-h", 50, 50, DARK),
    ("btn-playback-land-stopRecord-n", 50, 50, RED),
    ("btn-playback-land-stopRecord-h", 50, 50, DARK),
    ("nav_Back_Icon", 30, 30, WHITE),
    ("app_icon_play", 20, 20, WHITE),
    # The cloud alarm pop-up.
    ("alarmBG", 270, 275, (0xF4, 0xF6, 0xF8)),
    ("alarmDefault", 240, 160, (0xC8, 0xCC, 0xD0)),
    ("alarmBtnHover", 200, 40, TEAL),
    ("alarmBtnNormal", 200, 40, (0xDC, 0xE0, 0xE4)),
    # The promotional notice.
    ("bg_push_main_2", 280, 200, (0x33, 0x66, 0x99)),
    ("btn_push_close_n", 60, 60, GREY),
    ("btn_push_close_h", 60, 60, DARK),
    ("bg_push_next_n", 120, 44, (0xFF, 0xE0, 0x66)),
    ("bg_push_next_s", 120, 44, (0xE6, 0xC0, 0x4D)),
    ("bg_push_go_n", 120, 44, WHITE),
    ("bg_push_go_p", 120, 44, (0xDC, 0xE0, 0xE4)),
    ("icon_rmb", 10, 15, RED),
]


def refresh_frame(index, count, ink):
    """A 30 x 30 point frame: a grey ring of eight dots with dot `index` of `count` steps drawn in `ink`."""
    c = Canvas(60, 60, WHITE)
    for k in range(8):
        a = 2 * math.pi * k / 8
        c.rect(int(27 + 20 * math.cos(a)), int(27 + 20 * math.sin(a)), 6, 6, GREY)
    a = 2 * math.pi * index / count
    c.rect(int(25 + 20 * math.cos(a)), int(25 + 20 * math.sin(a)), 10, 10, ink)
    return c.png()


def offer_card():
    """The offer card: white with a red band at the top behind the white title."""
    c = Canvas(620, 620, (0xFF, 0xF8, 0xF0))
    c.rect(0, 0, 620, 140, (0xF0, 0x5A, 0x4A))
    c.frame(4, (0x20, 0x20, 0x20))
    return c.png()


def shutter(path):
    rate, samples = 8000, 480
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = b"".join(
            struct.pack("<h", int(12000 * math.exp(-i / 60.0) * math.sin(2 * math.pi * 1800 * i / rate)))
            for i in range(samples))
        w.writeframes(frames)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(png(w * 2, h * 2, rgb))
    for prefix, count, ink in (("p", 18, GREY), ("r", 42, TEAL)):
        for i in range(1, count + 1):
            with open(os.path.join(root, "%s%d@2x.png" % (prefix, i)), "wb") as f:
                f.write(refresh_frame(i - 1, count, ink))
    with open(os.path.join(root, "bg_push_main1@2x.png"), "wb") as f:
        f.write(offer_card())
    shutter(os.path.join(root, "aaa.wav"))


if __name__ == "__main__":
    main()
