#!/usr/bin/env python3
"""Writes the placeholder pictures of the door-bell call screen into resources/ (@2x files, sizes in points), as
flat boxes with a dark frame made by placeholder_pictures.py: the ring layout's large buttons, the tool row, the
talk row and the "more" button. Run again only when a picture here changes."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from placeholder_pictures import png  # noqa: E402

GREY, DARK, TEAL, RED, GREEN = (0xB4, 0xB8, 0xBC), (0x5A, 0x5D, 0x60), (0x21, 0xC9, 0xB8), (0xF0, 0x50, 0x50), (
    0x3C, 0xC8, 0x64)
ORANGE, PURPLE = (0xFF, 0x99, 0x33), (0x99, 0x66, 0xCC)

PICTURES = [
    ("icon_cat_smart", 125, 125, (0x3C, 0x40, 0x44)),
    ("btn_bell_hangup_n", 70, 70, RED),
    ("btn_bell_hangup_p", 70, 70, DARK),
    ("btn_bell_answer_n", 70, 70, GREEN),
    ("btn_bell_answer_p", 70, 70, DARK),
    ("btn_silence_NoSelect_n", 44, 44, GREY),
    ("btn_silence_NoSelect_p", 44, 44, DARK),
    ("btn_silence_select_s", 44, 44, TEAL),
    ("btn_bell_reply_n", 44, 44, GREY),
    ("btn_bell_reply_p", 44, 44, DARK),
    ("btn_capture_bell_n", 36, 36, GREY),
    ("btn_capture_bell_p", 36, 36, DARK),
    ("btn_record_bell_n", 36, 36, GREY),
    ("btn_record_bell_p", 36, 36, DARK),
    ("btn_stop_record_bell_n", 36, 36, RED),
    ("btn_stop_record_bell_p", 36, 36, DARK),
    ("btn_bell_noSound_n", 36, 36, GREY),
    ("btn_bell_noSound_p", 36, 36, DARK),
    ("btn_bell_haveSound_n", 36, 36, TEAL),
    ("btn_bell_haveSound_p", 36, 36, DARK),
    ("btn_bell_reply_message_n", 36, 36, GREY),
    ("btn_bell_reply_message_p", 36, 36, DARK),
    ("btn_bell_alertSound_n", 36, 36, ORANGE),
    ("btn_bell_alertSound_p", 36, 36, DARK),
    ("btn_bell_close_alert_n", 36, 36, RED),
    ("btn_bell_close_alert_p", 36, 36, DARK),
    ("btn_bell_happy_changeSound_n", 50, 50, GREY),
    ("btn_bell_happy_changeSound_p", 50, 50, DARK),
    ("btn_changeSound_uncle_n", 50, 50, PURPLE),
    ("btn_changeSound_uncle_p", 50, 50, DARK),
    ("btn_changeSound_girl_n", 50, 50, (0xFF, 0x88, 0xCC)),
    ("btn_changeSound_girl_p", 50, 50, DARK),
    ("btn_start_talk_n", 64, 64, TEAL),
    ("btn_start_talk_p", 64, 64, DARK),
    ("btn_bell_close_talk_n", 64, 64, RED),
    ("btn_bell_close_talk_p", 64, 64, DARK),
    ("bell_hangup_close_n", 50, 50, RED),
    ("bell_hangup_close_p", 50, 50, DARK),
    ("btn_nav_more", 24, 24, GREY),
    ("btn_bell_open_alertSound_n", 50, 50, ORANGE),
    ("btn_bell_open_alertSound_p", 50, 50, DARK),
    ("btn_close_bell_alert_n", 50, 50, RED),
    ("btn_close_bell_alert_p", 50, 50, DARK),
    ("bell_NoSelect_Live", 50, 50, DARK),
    ("icon_add_bell", 24, 24, TEAL),
    ("btn_addRecod_n", 60, 60, TEAL),
    ("btn_addRecod_p", 60, 60, DARK),
    ("btn_alarmRecord_n", 60, 60, TEAL),
    ("btn_alarmRecord_p", 60, 60, DARK),
    ("secondRecordAudio_pic", 375, 667, (0x30, 0x33, 0x36)),
    ("secondRecordAudioEn_pic", 375, 667, (0x30, 0x33, 0x36)),
    ("secondRecordAudioHant_pic", 375, 667, (0x30, 0x33, 0x36)),
    ("secondRecordAudio_picX", 375, 812, (0x30, 0x33, 0x36)),
    ("secondRecordAudioEn_picX", 375, 812, (0x30, 0x33, 0x36)),
    ("secondRecordAudioHant_picX", 375, 812, (0x30, 0x33, 0x36)),
    ("secondDeleteRecord_pic", 375, 667, (0x30, 0x33, 0x36)),
    ("secondDeleteRecordEn_pic", 375, 667, (0x30, 0x33, 0x36)),
    ("secondDeleteRecordHant_pic", 375, 667, (0x30, 0x33, 0x36)),
    ("secondDeleteRecord_picX", 375, 812, (0x30, 0x33, 0x36)),
    ("secondDeleteRecordEn_picX", 375, 812, (0x30, 0x33, 0x36)),
    ("secondDeleteRecordHant_picX", 375, 812, (0x30, 0x33, 0x36)),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        path = os.path.join(root, name + "@2x.png")
        if os.path.exists(path):
            continue  # a picture another screen already made stays as it is
        with open(path, "wb") as f:
            f.write(png(w * 2, h * 2, rgb))


if __name__ == "__main__":
    main()
