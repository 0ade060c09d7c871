#!/usr/bin/env python3
"""Writes the placeholder pictures of the cat-eye screens into resources/ (@2x files, sizes in points), as flat
boxes with a dark frame made by placeholder_pictures.py: the ring screen's buttons, the portrait pad's open-door
and storage buttons, the landscape strip's album and open-door buttons, the pictures of the settings pages, the
storage album's and the family members' pictures.
A picture another screen already made stays as it is. Run again only when a picture here changes."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from placeholder_pictures import png  # noqa: E402

GREY, DARK, TEAL, RED, GREEN = (0xB4, 0xB8, 0xBC), (0x5A, 0x5D, 0x60), (0x21, 0xC9, 0xB8), (0xF0, 0x50, 0x50), (
    0x3C, 0xC8, 0x64)
BLUE, ORANGE = (0x33, 0x99, 0xFF), (0xFF, 0x99, 0x33)

PICTURES = [
    # The ring screen: snapshot, hang-up and talk (ignore and answer are the K7 call screen's pictures).
    ("btn_caputre_n", 56, 56, GREY),
    ("btn_caputre_p", 56, 56, DARK),
    ("btn_catRing_close_n", 56, 56, RED),
    ("btn_catRing_close_h", 56, 56, DARK),
    ("btn_openTalk_n", 76, 76, TEAL),
    ("btn_openTalk_h", 76, 76, DARK),
    ("btn_closeTalk_n", 76, 76, ORANGE),
    # The portrait pad's open-door and storage-album buttons.
    ("btn-cat-openDoor", 60, 120, GREY),
    ("btn-cat-fileManager", 120, 60, GREY),
    # The landscape strip's storage album and open door.
    ("btn-land-catPhoto-n", 50, 50, GREY),
    ("btn-land-catPhoto-h", 50, 50, DARK),
    ("btn-land-opendoor-unsupport", 50, 50, (0x70, 0x73, 0x76)),
    ("btn-land-opendoor-n", 50, 50, TEAL),
    # The storage album: the tiles' default pictures, the clips' play mark, the tick boxes, the day's mark;
    # the family members' avatar and add tile. (The empty day's picture and the white back button are other
    # screens' too: they stay as those screens have them.)
    ("bg_cat_thumb_default_photo", 108, 81, (0xEC, 0xEE, 0xF0)),
    ("bg_cat_thumb_default_video", 108, 81, (0xDC, 0xDE, 0xE0)),
    ("bg_member_of_family_thumb_default_photo_add", 108, 81, (0xD4, 0xF4, 0xF0)),
    ("icon-catVideo-play", 24, 24, (0xFF, 0xFF, 0xFF)),
    ("icon_checkbox_normal_new", 11, 11, (0xFF, 0xFF, 0xFF)),
    ("icon_checkbox_selected_new", 11, 11, TEAL),
    ("icon-changeDate", 12, 8, DARK),
    ("Setting_member_of_family_user_icon", 40, 40, (0xB4, 0xB8, 0xBC)),
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        path = os.path.join(root, name + "@2x.png")
        if os.path.exists(path):
            continue
        with open(path, "wb") as f:
            f.write(png(w * 2, h * 2, rgb))


if __name__ == "__main__":
    main()
