#!/usr/bin/env python3
"""Writes the placeholder pictures of the door-bell alarm screen into resources/ (@2x files, sizes in points), as
flat boxes with a dark frame made by placeholder_pictures.py: the playback row's buttons and slider thumb, the
battery icons, the alarm picture's stand-ins, the rows' check marks and small no-picture picture, the edit bar's
buttons, the settings button and the date arrow, the landscape header's buttons and the call screen's landscape
tool bar buttons. Run again only when a picture here changes."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from placeholder_pictures import png  # noqa: E402

GREY, DARK, TEAL, RED = (0xB4, 0xB8, 0xBC), (0x5A, 0x5D, 0x60), (0x21, 0xC9, 0xB8), (0xFF, 0x66, 0x66)

PICTURES = [
    ("btn_bellPlaying_n", 24, 24, GREY),
    ("btn_bellPlaying_p", 24, 24, DARK),
    ("btn_alarmList_pause_n", 24, 24, TEAL),
    ("btn_alarmList_pause_p", 24, 24, DARK),
    ("btn_silence_n", 24, 24, GREY),
    ("btn_silence_p", 24, 24, DARK),
    ("btn_alarmList_sound_n", 24, 24, TEAL),
    ("btn_alarmList_sound_p", 24, 24, DARK),
    ("btn_alarmList_down_n", 24, 24, GREY),
    ("btn_alarmList_down_p", 24, 24, DARK),
    ("btn_alarmList_fDown_n", 24, 24, TEAL),
    ("btn_alarmList_fDown_p", 24, 24, DARK),
    ("btn_alarmList_allScreen_n", 24, 24, GREY),
    ("btn_alarmList_allScreen_p", 24, 24, DARK),
    ("shixinyuan", 12, 12, (0xFF, 0xFF, 0xFF)),
    ("backImage_down", 375, 56, (0x30, 0x33, 0x36)),
    ("icon_bell_batteryLow", 30, 15, RED),
    ("icon_bell_batteryOne", 30, 15, (0xFF, 0x99, 0x66)),
    ("icon_bell_batterySecond", 30, 15, (0xFF, 0xCC, 0x33)),
    ("icon_bell_batteryThree", 30, 15, (0x99, 0xCC, 0x66)),
    ("icon_bell_batteryFour", 30, 15, TEAL),
    ("bell_first_back_image", 360, 244, (0x3C, 0x40, 0x44)),
    ("bell_NoPic_en", 360, 244, (0x8C, 0x90, 0x94)),
    ("bell_NoPic_zh_hants", 360, 244, (0x8C, 0x90, 0x94)),
    ("bell_NoPic_zh_hant", 360, 244, (0x8C, 0x90, 0x94)),
    ("bell_NoPic_Small", 100, 67, (0xDC, 0xE0, 0xE4)),
    ("xin_Edit_chb_n", 20, 20, (0xFF, 0xFF, 0xFF)),
    ("xin_Edit_chb_s", 20, 20, TEAL),
    ("xin_Edit_share_n", 30, 30, GREY),
    ("xin_Edit_share_p", 30, 30, TEAL),
    ("xin_Edit_delete_n", 30, 30, RED),
    ("btn_nav_bellSetting", 24, 24, GREY),
    ("btn_nav_bellSetting_p", 24, 24, DARK),
    ("icon_Inverted_triangle", 6, 4, DARK),
    # Landscape: the header's back, list and share buttons and its shade; the call screen's tool bar buttons.
    ("btn-land-back-n", 30, 30, GREY),
    ("btn-land-back-h", 30, 30, DARK),
    ("btn_alarmList_alert_n", 30, 30, GREY),
    ("btn_alarmList_alert_p", 30, 30, DARK),
    ("btn_share_allScreen_n", 30, 30, GREY),
    ("btn_share_allScreen_p", 30, 30, DARK),
    ("backImage_up", 375, 56, (0x30, 0x33, 0x36)),
    ("btn_bell_land_reply_n", 50, 50, DARK),
    ("btn_bell_land_reply_p", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn_bell_land_alert_n", 50, 50, DARK),
    ("btn_bell_land_alert_p", 50, 50, (0x3C, 0x40, 0x44)),
    ("btn_bell_land_changeSound_n", 50, 50, DARK),
    ("btn_bell_land_changeSound_p", 50, 50, (0x3C, 0x40, 0x44)),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(png(w * 2, h * 2, rgb))


if __name__ == "__main__":
    main()
