#!/usr/bin/env python3
"""Writes the placeholder pictures into resources/ (@2x files, sizes in points): the UI kit's flat colour
boxes with a dark frame under the names the alerts and HUDs load, and the shell's pictures (launch and
splash pictures, first-launch guide pages, tab icons, guide page dots), each showing its role in block
letters at the size its screen names. The sizes set the screens' geometry, so the tests rely on them; run
again only when a picture here changes."""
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
    # The device settings pages: the rows' arrow and the system page's row pictures.
    ("device_group_cell_indicator", 8, 14, (0xB4, 0xB8, 0xBC)),
    ("reStart_Icon", 28, 28, (0x33, 0x99, 0xFF)),
    ("reSet_Icon", 28, 28, (0xFF, 0x99, 0x66)),
    ("change_admin_Icon", 28, 28, (0x21, 0xC9, 0xB8)),
    ("video_orientations_Icon", 28, 28, (0x33, 0x99, 0xFF)),
    ("icon_nightColor", 28, 28, (0xFF, 0xCC, 0x33)),
    ("daynightMode_icn", 28, 28, (0x66, 0x66, 0x99)),
    ("icon_set_led", 28, 28, (0x21, 0xC9, 0xB8)),
    ("ic-distortion", 28, 28, (0xFF, 0x99, 0x66)),
    ("HVSwitch_Open", 50, 30, (0x21, 0xC9, 0xB8)),
    ("HVSwitch_Close", 50, 30, (0xCC, 0xCC, 0xCC)),
    # The home screen: navigation buttons, list kind icons, more buttons, the empty page and the device pop-up.
    ("nav_icon_group_new", 30, 30, (0x32, 0x36, 0x3A)),
    ("nav_icon_addDev_new", 35, 35, (0x21, 0xC9, 0xB8)),
    ("demo_home_camera_icon", 55, 55, (0x67, 0x88, 0xB7)),
    ("demo_home_cat_icon", 55, 55, (0x60, 0xAD, 0xF7)),
    ("demo_home_menling_icon", 55, 55, (0xFF, 0x9A, 0x58)),
    ("demo_home_gateWay_icon", 55, 55, (0x8C, 0x90, 0x94)),
    ("demo_home_nw_icon", 55, 55, (0x66, 0xCC, 0x99)),
    ("demo_home_more_icon", 22, 22, (0xAA, 0xAE, 0xB2)),
    ("demo_home_more_red_icon", 22, 22, (0xFB, 0x64, 0x64)),
    ("device_image_bg_color_new", 64, 27, (0xEC, 0xEE, 0xF0)),
    ("dev_device_default_icon", 160, 90, (0xDD, 0xE0, 0xE4)),
    ("demo_home_noDevice_image", 150, 110, (0xEC, 0xEE, 0xF0)),
    ("demo_home_moreBtn_bgPic", 60, 30, (0xF4, 0xF5, 0xF6)),
    ("demo_home_moreBtn_bgPic_low", 60, 30, (0xE4, 0xE6, 0xE8)),
    ("demo_home_alarm_switch_on_icon", 44, 24, (0x13, 0xCE, 0xA7)),
    ("demo_home_alarm_switch_off_icon", 44, 24, (0xC8, 0xCC, 0xD0)),
    ("demo_home_alarm_switch_icon", 20, 20, (0xFF, 0xFF, 0xFF)),
    ("demo_home_alarm_icon", 30, 30, (0xFF, 0x9A, 0x58)),
    ("demo_home_alarm_s_icon", 30, 30, (0xCC, 0x7A, 0x46)),
    ("demo_home_alarm_red_icon", 30, 30, (0xFB, 0x64, 0x64)),
    ("demo_home_alarm_red_s_icon", 30, 30, (0xC8, 0x50, 0x50)),
    ("demo_home_playback_icon", 30, 30, (0x60, 0xAD, 0xF7)),
    ("demo_home_playback_s_icon", 30, 30, (0x4C, 0x8A, 0xC5)),
    ("demo_home_cloud_icon", 30, 30, (0x21, 0xC9, 0xB8)),
    ("demo_home_cloud_s_icon", 30, 30, (0x1A, 0xA0, 0x93)),
    ("demo_home_share_icon", 30, 30, (0x67, 0x88, 0xB7)),
    ("demo_home_share_s_icon", 30, 30, (0x52, 0x6C, 0x92)),
    ("demo_home_setting_icon", 30, 30, (0x8C, 0x90, 0x94)),
    ("demo_home_setting_s_icon", 30, 30, (0x70, 0x73, 0x76)),
    ("ic_spot", 6, 6, (0xFB, 0x64, 0x64)),
    # The home screen's tip bars, access-point alert and banner; the group menu, management, editor and picker.
    ("demo_home_net_error_tip1", 15, 15, (0xFF, 0x66, 0x66)),
    ("demo_home_net_error_tip2", 15, 15, (0xB4, 0xB8, 0xBC)),
    ("icon_cancel", 20, 20, (0xFB, 0x64, 0x64)),
    ("icon_dev_ap_add_failed", 20, 20, (0xFB, 0x64, 0x64)),
    ("devAdv_default", 375, 146, (0xEE, 0xEE, 0xEE)),
    ("card_overview_of_today", 100, 60, (0xE6, 0xEC, 0xF5)),
    ("card_move_detection", 100, 60, (0xE4, 0xF0, 0xFD)),
    ("card_menling", 100, 60, (0xE0, 0xF7, 0xF4)),
    ("card_anti_demolition", 100, 60, (0xFF, 0xEF, 0xE4)),
    ("pic_deviceGroup_head_new", 270, 120, (0x21, 0xC9, 0xB8)),
    ("pic-menu-iphone x", 270, 150, (0x21, 0xC9, 0xB8)),
    ("icon_selectGroup_new", 4, 4, (0x21, 0xC9, 0xB8)),
    ("group_home_bg", 60, 24, (0xB4, 0xB8, 0xBC)),
    ("group_home_bg_new", 60, 24, (0xB4, 0xB8, 0xBC)),
    ("group_out_bg_new", 60, 24, (0x21, 0xC9, 0xB8)),
    ("group_home_new", 22, 22, (0xFF, 0xFF, 0xFF)),
    ("device_group_manage_btn_icon", 18, 18, (0x50, 0x54, 0x58)),
    ("controll_deviceList_big_icon", 18, 18, (0x50, 0x54, 0x58)),
    ("controll_deviceList_small_icon", 18, 18, (0x50, 0x54, 0x58)),
    ("pic-no-deviceGroup", 150, 110, (0xEC, 0xEE, 0xF0)),
    ("pic-no-device", 150, 110, (0xEC, 0xEE, 0xF0)),
    ("icon-more", 16, 16, (0xB4, 0xB8, 0xBC)),
    ("icon-addDevice-gateWay", 60, 60, (0x8C, 0x90, 0x94)),
    ("icon-menling", 60, 60, (0xFF, 0x9A, 0x58)),
    ("icon-addDevce-cat", 60, 60, (0x60, 0xAD, 0xF7)),
    ("icon-addDevice-camera", 60, 60, (0x67, 0x88, 0xB7)),
    ("btn-addDevice", 60, 60, (0xEC, 0xEE, 0xF0)),
    ("icon-gateWay", 55, 55, (0x8C, 0x90, 0x94)),
    ("icon-cat", 55, 55, (0x60, 0xAD, 0xF7)),
    ("icon-camera", 55, 55, (0x67, 0x88, 0xB7)),
    # The account pages: the personal centre's row icons and the unused header cell's pictures.
    ("center_new_Icon_0", 24, 24, (0x67, 0x88, 0xB7)),
    ("center_new_Icon_1", 24, 24, (0xFF, 0x9A, 0x58)),
    ("center_new_Icon_2", 24, 24, (0x60, 0xAD, 0xF7)),
    ("center_new_Icon_3", 24, 24, (0x21, 0xC9, 0xB8)),
    ("center_new_Icon_4", 24, 24, (0x8C, 0x90, 0x94)),
    ("center_new_Icon_5", 24, 24, (0xFB, 0x64, 0x64)),
    ("center_new_Icon_6", 24, 24, (0xFF, 0xCC, 0x33)),
    ("usercenter_bg", 375, 180, (0x21, 0xC9, 0xB8)),
    ("head_catch_Icon", 17, 13, (0xFF, 0xFF, 0xFF)),
    ("changeName_bg", 120, 20, (0xFF, 0xFF, 0xFF)),
    # The display-mode card's two choices, plain and selected.
    ("camera_upright_Icon", 60, 60, (0xC6, 0xC6, 0xC6)),
    ("camera_upright_selected_Icon", 60, 60, (0x21, 0xC9, 0xB8)),
    ("camera_topplel_Icon", 60, 60, (0xC6, 0xC6, 0xC6)),
    ("camera_topplel_selected_Icon", 60, 60, (0x21, 0xC9, 0xB8)),
    # the on/off switch pictures of the settings pages (off grey, on the brand colour)
    ("btn_close", 51, 31, (0xC8, 0xCC, 0xD0)),
    ("btn_open", 51, 31, (0x21, 0xC9, 0xB8)),
    # The door bell's battery on its details page, by level.
    ("batteryM-10%", 26, 13, (0xFF, 0x66, 0x66)),
    ("batteryM-25%", 26, 13, (0xFF, 0x99, 0x66)),
    ("batteryM-50%", 26, 13, (0xFF, 0xCC, 0x33)),
    ("batteryM-75%", 26, 13, (0x66, 0xCC, 0x99)),
    ("batteryM-100%", 26, 13, (0x21, 0xC9, 0xB8)),
    # The home list's cat-eye card battery by level (and the empty one it starts from), and the damaged
    # storage card's warning beside a row's status line.
    ("battery", 24, 12, (0xC8, 0xCC, 0xD0)),
    ("battery-20%", 24, 12, (0xFB, 0x64, 0x64)),
    ("battery-50%", 24, 12, (0xFF, 0xCC, 0x33)),
    ("battery-80%", 24, 12, (0x66, 0xCC, 0x99)),
    ("battery-100%", 24, 12, (0x21, 0xC9, 0xB8)),
    ("icon-TF-damageTip", 20, 22, (0xFB, 0x64, 0x64)),
    # The detection zones, alarm sounds and accessories: area buttons, hide eye, add buttons, direction
    # pictures, first-use guides, the sound's mark and the accessory rows.
    ("icon-area-n", 50, 50, (0xF4, 0xF5, 0xF6)),
    ("icon-area-s", 50, 50, (0xFF, 0xD6, 0xD8)),
    ("icon-areaS-n", 50, 50, (0x21, 0xC9, 0xB8)),
    ("icon-area-p", 50, 50, (0x1A, 0xA0, 0x93)),
    ("eyes_show_p", 20, 14, (0xAA, 0xAE, 0xB2)),
    ("eyes_show_n", 20, 14, (0x50, 0x54, 0x58)),
    ("btn_line_small_n", 30, 30, (0x21, 0xC9, 0xB8)),
    ("btn_line_small_p", 30, 30, (0x1A, 0xA0, 0x93)),
    ("btn_line_big_n", 80, 80, (0x21, 0xC9, 0xB8)),
    ("btn_line_big_p", 80, 80, (0x1A, 0xA0, 0x93)),
    ("A_B_orientation", 16, 10, (0xFF, 0xFF, 0xFF)),
    ("B_A_orientation", 16, 10, (0xFF, 0xFF, 0xFF)),
    ("AB_orientation", 16, 10, (0xFF, 0xFF, 0xFF)),
    ("pic_line_zh_Hans", 300, 200, (0x30, 0x33, 0x36)),
    ("pic_line_zh_Hant", 300, 200, (0x30, 0x33, 0x36)),
    ("pic_line_en", 300, 200, (0x30, 0x33, 0x36)),
    ("pic_share_zh_Hans", 300, 200, (0x30, 0x33, 0x36)),
    ("pic_share_zh_Hant", 300, 200, (0x30, 0x33, 0x36)),
    ("pic_share_zh_en", 300, 200, (0x30, 0x33, 0x36)),
    ("icon_select_Sound", 20, 20, (0x21, 0xC9, 0xB8)),
    ("third_exdev_default", 40, 40, (0x67, 0x88, 0xB7)),
    ("icon_third_dev_add", 40, 40, (0x21, 0xC9, 0xB8)),
    # The stand-alone gateway's pages: the kinds of its devices, the rows' arrow and alarm, the empty page, the
    # switch knob, the add pages' pictures and the fresh-air device's gauge and buttons.
    ("IntelligentDoor", 55, 55, (0x66, 0x99, 0xCC)),
    ("WaterImmersion", 55, 55, (0x33, 0x99, 0xFF)),
    ("HumanInfrared", 55, 55, (0xFF, 0x99, 0x66)),
    ("CarbonMonoxideAlarm", 55, 55, (0x99, 0x66, 0x99)),
    ("SmokeAlarm", 55, 55, (0x99, 0x99, 0x99)),
    ("CombustibleGasAlarm", 55, 55, (0xFF, 0x66, 0x66)),
    ("icon-door", 55, 55, (0x21, 0xC9, 0xB8)),
    ("icon-switch", 55, 55, (0xFF, 0xCC, 0x33)),
    ("icon-Socket", 55, 55, (0x66, 0xCC, 0x99)),
    ("icon-Bulb", 55, 55, (0xFF, 0xE0, 0x66)),
    ("InstancyBtnIcon", 55, 55, (0xCC, 0x66, 0x66)),
    ("ProductManagementAlarm", 32, 32, (0xFB, 0x64, 0x64)),
    ("gatewayProductManagement_addDevice", 24, 24, (0x21, 0xC9, 0xB8)),
    ("pic_nofindDev", 150, 150, (0xEC, 0xEE, 0xF0)),
    ("HVSwitch_Cirle", 26, 26, (0xFF, 0xFF, 0xFF)),
    ("SelectionOfIntelligentSensors", 55, 55, (0xFF, 0x99, 0x66)),
    ("AddOfIntelligentSensors", 250, 250, (0xEC, 0xEE, 0xF0)),
    ("pic_doorLock_new", 250, 250, (0xEC, 0xEE, 0xF0)),
    ("new_wind_system_nav_back", 24, 24, (0xFF, 0xFF, 0xFF)),
    ("nwSystem_bg_image", 375, 24, (0x48, 0xBD, 0xB1)),
    ("nwSystem_start_btn_bg_n", 124, 124, (0x3F, 0xB8, 0xAB)),
    ("nwSystem_start_btn_bg_p", 124, 124, (0x2E, 0x99, 0x8E)),
    ("nwSystem_progress_top", 255, 195, (0x51, 0xD3, 0xC5)),
    ("nwSystem_progress_bottom", 255, 195, (0x6A, 0xDB, 0xCF)),
    ("nwSystem_progress_1", 255, 195, (0x8C, 0xE4, 0xDB)),
    ("nwSystem_progress_2", 255, 195, (0xA5, 0xEA, 0xE3)),
    ("nwSystem_progress_3", 255, 195, (0xBE, 0xF0, 0xEB)),
    ("nwSystem_progress_4", 255, 195, (0xD7, 0xF6, 0xF3)),
    ("nwSystem_position_1", 10, 10, (0xFF, 0xFF, 0xFF)),
    ("nwSystem_position_2", 10, 10, (0xFF, 0xFF, 0xFF)),
    ("nwSystem_position_3", 10, 10, (0xFF, 0xFF, 0xFF)),
    ("nwSystem_position_4", 10, 10, (0xFF, 0xFF, 0xFF)),
    ("nwSystem_bg_arc_image", 200, 150, (0x5E, 0xD7, 0xCA)),
    ("nwSystem_bg_image_wind", 80, 40, (0x48, 0xBD, 0xB1)),
    ("nwSystem_sw_btn_n", 60, 60, (0x21, 0xC9, 0xB8)),
    ("nwSystem_sw_btn_p", 60, 60, (0x1A, 0xA0, 0x93)),
    ("nwSystem_off_btn_n", 60, 60, (0xFB, 0x64, 0x64)),
    ("nwSystem_off_btn_p", 60, 60, (0xC8, 0x50, 0x50)),
    ("nwSystem_bw_btn_n", 60, 60, (0x21, 0xC9, 0xB8)),
    ("nwSystem_bw_btn_p", 60, 60, (0x1A, 0xA0, 0x93)),
    # The cloud screens (their headers are banded_pictures below): the offer cards, the benefit icons, the mission's
    # steps, the video sites' icons, the copy button and the store's share button.
    ("icon-cloud-1", 41, 41, (0x21, 0xC9, 0xB8)),
    ("icon-cloud-2", 41, 41, (0x72, 0xA3, 0xFF)),
    ("icon-cloud-3", 41, 41, (0xFF, 0x99, 0x66)),
    ("icon-adTip", 41, 41, (0xFB, 0x64, 0x64)),
    ("bg-open-free-vertical", 173, 236, (0x34, 0x44, 0x5A)),
    ("bg-open-pay-vertical", 173, 236, (0x3C, 0x50, 0x78)),
    ("icon-cloudTip1", 73, 73, (0x21, 0xC9, 0xB8)),
    ("icon-cloudTip2", 73, 73, (0x72, 0xA3, 0xFF)),
    ("icon-cloudTip3", 73, 73, (0xFB, 0x64, 0x64)),
    ("pic-first-step", 72, 135, (0xEC, 0xEE, 0xF0)),
    ("pic-second-step", 72, 135, (0xEC, 0xEE, 0xF0)),
    ("pic-third-step", 72, 135, (0xEC, 0xEE, 0xF0)),
    ("icon-brackets-left", 3, 10, (0x21, 0xC9, 0xB8)),
    ("icon-brackets-right", 3, 10, (0x21, 0xC9, 0xB8)),
    ("icon-arrow-left", 11, 11, (0x21, 0xC9, 0xB8)),
    ("icon-arrow-right", 11, 11, (0x21, 0xC9, 0xB8)),
    ("icon_aiqiyi", 42, 42, (0x00, 0xBE, 0x06)),
    ("icon_youku", 42, 42, (0x1E, 0x90, 0xFF)),
    ("icon_MTV", 42, 42, (0xFF, 0x8C, 0x00)),
    ("icon_tencentVideo", 42, 42, (0xFF, 0x66, 0x00)),
    ("bg_persion_copy", 45, 22, (0xFF, 0xFF, 0xFF)),
    ("icon_my_member", 108, 72, (0xEC, 0xEE, 0xF0)),
    ("icon_nav_rule", 30, 30, (0x32, 0x36, 0x3A)),
    ("icon_point", 7, 7, (0x21, 0xC9, 0xB8)),
    ("device_share_Icon", 30, 30, (0x32, 0x36, 0x3A)),
    # The K7 call screen: the camera's picture, ignore and hang up (red), answer (green), snapshot and talk; the
    # door-bell call screen's WDR switch (track and knobs).
    ("icon_k7", 100, 100, (0x5A, 0x60, 0x78)),
    ("close_H_Icon", 64, 64, (0xEE, 0x4A, 0x53)),
    ("btn_K7_close_h", 64, 64, (0xB8, 0x38, 0x40)),
    ("btn_openVideo_n", 64, 64, (0x1B, 0x94, 0x77)),
    ("btn_openVideo_h", 64, 64, (0x14, 0x70, 0x5A)),
    ("sanpshot_N_Icon", 64, 64, (0x50, 0x54, 0x68)),
    ("sanpshot_H_Icon", 64, 64, (0x3C, 0x40, 0x50)),
    ("btn_K7_openTalk_n", 64, 64, (0x21, 0xC9, 0xB8)),
    ("btn_K7_openTalk_h", 64, 64, (0x1A, 0xA0, 0x93)),
    ("btn_K7_closeTalk_n", 64, 64, (0xFF, 0x99, 0x66)),
    ("btn_K7_closeTalk_h", 64, 64, (0xCC, 0x77, 0x50)),
    ("bell_H_Icon", 64, 64, (0x1A, 0xA0, 0x93)),
    ("bell_N_Icon", 64, 64, (0x21, 0xC9, 0xB8)),
    ("bell_switch_bg_n", 51, 31, (0x3C, 0x40, 0x44)),
    ("bell_open_circle_n", 27, 27, (0x13, 0xCE, 0xA7)),
    ("bell_close_circle_n", 27, 27, (0x78, 0x78, 0x78)),
    # The web, about, help, clear-cache, feedback and status pages, and the advert views.
    ("icon_help_online_new", 35, 35, (0x21, 0xC9, 0xB8)),
    ("ic_close_normal", 25, 25, (0x50, 0x54, 0x58)),
    ("ic_close_pressed", 25, 25, (0x32, 0x36, 0x3A)),
    ("icon_Scene_graph", 44, 44, (0x33, 0x99, 0xFF)),
    ("icon_cloud_video", 44, 44, (0x21, 0xC9, 0xB8)),
    ("icon_cloud_photo", 44, 44, (0xFF, 0x99, 0x66)),
    ("verifyCode_bg", 100, 40, (0x21, 0xC9, 0xB8)),
    ("btn_N_bg", 300, 46, (0x21, 0xC9, 0xB8)),
    ("btn_H_bg", 300, 46, (0x1A, 0xA0, 0x93)),
    ("bg_push_main_up", 292, 104, (0x33, 0x99, 0xFF)),
    ("bg_push_main_down", 292, 104, (0x66, 0xCC, 0x99)),
    ("bg_push_go_s", 146, 49, (0x1A, 0xA0, 0x93)),
]

# The alarm list, its rows, its prompt and the calendar.
ALARM_PICTURES = [
    ("AccuratePlayback_alarm_pb_no_read", 17, 17, (0xFF, 0x5F, 0x5F)),
    ("AccuratePlayback_alarm_pb_read", 17, 17, (0xAA, 0xAE, 0xB2)),
    ("icon-read-weVideo", 17, 17, (0xAA, 0xAE, 0xB2)),
    ("icon-noread-weVideo", 17, 17, (0x33, 0x99, 0xFF)),
    ("icon-read-weRecord", 17, 17, (0xAA, 0xAE, 0xB2)),
    ("icon-noread-weRecord", 17, 17, (0x66, 0xCC, 0x99)),
    ("btn-unSelected", 22, 22, (0xFF, 0xFF, 0xFF)),
    ("btn-selected", 22, 22, (0x21, 0xC9, 0xB8)),
    ("pic-alarmCell", 100, 67, (0xDD, 0xE0, 0xE4)),
    ("alarm_image_Icon_small_new", 100, 67, (0xC8, 0xCC, 0xD0)),
    ("pic-noAlarmMsg", 220, 100, (0xE8, 0xEA, 0xEC)),
    ("icon-tab-pic", 40, 3, (0x21, 0xC9, 0xB8)),
    ("btn-nav-back", 30, 30, (0x33, 0x33, 0x33)),
    ("icon_remote_list_new", 35, 35, (0x50, 0x54, 0x58)),
    ("pushMsg_control_Icon", 21, 21, (0x50, 0x54, 0x58)),
    ("alarm_image_Icon_new", 240, 160, (0xC8, 0xCC, 0xD0)),
    ("pic-alarm-alert", 240, 160, (0xB4, 0xB8, 0xBC)),
    ("current_day", 30, 30, (0x21, 0xC9, 0xB8)),
    ("selected_day_spot", 4, 4, (0xFF, 0x5F, 0x5F)),
    ("datePicker_left_btn", 10, 15, (0x50, 0x54, 0x58)),
    ("datePicker_right_btn", 10, 15, (0xC8, 0xCC, 0xD0)),
    ("datePicker_right_light_btn", 10, 15, (0x50, 0x54, 0x58)),
]

# The older gateway family's pages: the offline lock, the add pages' instructions and the account picture (the
# sub-device kinds and the pictures the stand-alone gateway's pages show too are its entries above).
GATEWAY_PICTURES = [
    ("icon_doorLock_offline", 30, 30, (0xAA, 0xAE, 0xB2)),
    ("pic_gateway_addLock", 220, 180, (0xDD, 0xE0, 0xE4)),
    ("icon_account_gateway", 120, 120, (0x21, 0xC9, 0xB8)),
    ("pic_gayeway_prepare", 220, 180, (0xDD, 0xE0, 0xE4)),
    ("pic_gateway_addSuccess", 160, 160, (0x21, 0xC9, 0xB8)),
    ("img_star", 10, 10, (0xFF, 0xCC, 0x33)),
]


# The remote playback pages: the accurate page's tool bar, legend, play/pause cover and alarm rows, the
# landscape column and slider, the file-mode tool bar, the recorded-file list and the stand-alone tool bar.
PLAYBACK_PICTURES = [
    ("icon_videoDomain_new", 12, 8, (0xDC, 0xE0, 0xE4)),
    ("icon_alarmDomain_new", 12, 8, (0xFF, 0x5F, 0x5F)),
    ("AccuratePlayback_speedPlay_triangle_n", 8, 5, (0x50, 0x54, 0x58)),
    ("AccuratePlayback_speedPlay_triangle_p", 8, 5, (0x21, 0xC9, 0xB8)),
    ("playback_alarm_video_bg_image", 100, 67, (0xDD, 0xE0, 0xE4)),
    ("slider_thumb", 14, 14, (0x21, 0xC9, 0xB8)),
    ("bg-playback-land-slider", 14, 14, (0xFF, 0xFF, 0xFF)),
] + [
    (name, 20, 20, (0x50, 0x54, 0x58))
    for name in ("playBack_stop", "playBack_playing", "playBack_capImage", "playBack_capImage_selected",
                 "playback_voice_close", "playback_voice_open", "playback_video", "playback_video_selected",
                 "playback_lanchScreen", "playback_lanchScreen_selected")
]


def playback_pictures():
    """The playback pages' buttons, lettered by role: normal and pressed grey on white, selected teal."""
    ink, pressed = (0x50, 0x54, 0x58), (0x30, 0x34, 0x38)
    out = [("icon_remote_list", 22, 22, WHITE, ink, ["LIST"]),
           ("down_img_style1", 22, 22, WHITE, TEAL, ["DL"]),
           ("down_img_style_new_n", 22, 22, WHITE, ink, ["DL"]),
           ("down_img_style_new_s", 22, 22, TEAL, WHITE, ["DL"]),
           ("icon_playback_play", 50, 50, (0x30, 0x34, 0x38), WHITE, ["PL"])]
    for stem, on, letters, on_letters in (("listen", "listening", "SND", "SND"), ("photo", "photo", "CAP", "CAP"),
                                          ("alarm", "pb", "AL", "PB"), ("record", "recording", "REC", "STP"),
                                          ("land", "land", "LAND", "LAND")):
        out.append(("AccuratePlayback_%s_btn_n" % stem, 26, 26, WHITE, ink, [letters]))
        out.append(("AccuratePlayback_%s_btn_p" % stem, 26, 26, WHITE, pressed, [letters]))
        if on != stem:
            out.append(("AccuratePlayback_%s_btn_n" % on, 26, 26, WHITE, TEAL, [on_letters]))
            out.append(("AccuratePlayback_%s_btn_p" % on, 26, 26, WHITE, (0x1A, 0xA0, 0x93), [on_letters]))
    for kind, letters in (("pause", "PA"), ("play", "PL")):
        out.append(("playback_playOrPause_%s_n_image" % kind, 30, 30, (0x30, 0x34, 0x38), WHITE, [letters]))
        out.append(("playback_playOrPause_%s_p_image" % kind, 30, 30, (0x50, 0x54, 0x58), WHITE, [letters]))
    for kind, letters, colour in (("closeAudio", "SND", WHITE), ("openVoice", "SND", TEAL), ("capture", "CAP", WHITE),
                                  ("record", "REC", WHITE), ("stopRecord", "STP", TEAL)):
        out.append(("btn-playback-land-%s-new-n" % kind, 22, 22, (0x30, 0x34, 0x38), colour, [letters]))
        out.append(("btn-playback-land-%s-new-h" % kind, 22, 22, (0x50, 0x54, 0x58), colour, [letters]))
    return out


def live_pictures():
    """The live page's hotspot Wi-Fi button, one per language."""
    return [("icon-AP-NET-Config-" + lang, 68, 68, TEAL, WHITE, ["AP", letters])
            for lang, letters in (("en", "EN"), ("zh-Hans", "ZH-HANS"), ("zh-Hant", "ZH-HANT"))]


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


# 5 x 7 block letters for the role labels.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}

TEAL = (0x21, 0xC9, 0xB8)
WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0xAA, 0xAE, 0xB2)
DARK = (0x32, 0x36, 0x3A)


class Canvas:
    def __init__(self, width, height, rgb):
        self.w, self.h = width, height
        self.px = bytearray(bytes((*rgb, 0xFF)) * (width * height))

    def rect(self, x, y, w, h, rgb):
        x0, y0, x1, y1 = max(0, x), max(0, y), min(self.w, x + w), min(self.h, y + h)
        if x1 <= x0 or y1 <= y0:
            return
        run = bytes((*rgb, 0xFF)) * (x1 - x0)
        for row in range(y0, y1):
            at = (row * self.w + x0) * 4
            self.px[at:at + len(run)] = run

    def frame(self, thickness, rgb):
        self.rect(0, 0, self.w, thickness, rgb)
        self.rect(0, self.h - thickness, self.w, thickness, rgb)
        self.rect(0, 0, thickness, self.h, rgb)
        self.rect(self.w - thickness, 0, thickness, self.h, rgb)

    def text(self, lines, rgb):
        """Block letters centred, as large as fit in four fifths of the width."""
        longest = max(len(t) for t in lines)
        cell = max(1, min(self.w * 4 // 5 // (6 * longest), self.h * 3 // 5 // (8 * len(lines))))
        top = (self.h - 8 * cell * len(lines)) // 2
        for n, t in enumerate(lines):
            left = (self.w - (6 * len(t) - 1) * cell) // 2
            for i, ch in enumerate(t):
                for gy, bits in enumerate(GLYPHS[ch]):
                    for gx, bit in enumerate(bits):
                        if bit == "1":
                            self.rect(left + (6 * i + gx) * cell, top + (8 * n + gy) * cell, cell, cell, rgb)

    def png(self):
        stride = self.w * 4
        raw = b"".join(b"\0" + bytes(self.px[y * stride:(y + 1) * stride]) for y in range(self.h))
        return encode_png(self.w, self.h, raw)


def encode_png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def launch_pictures():
    """Name, points and drawing of the shell's launch-time pictures."""
    out = []
    screens = {"iphone4": (320, 480), "iphone6": (375, 667), "iphoneX": (375, 812)}
    for suffix, (w, h) in screens.items():
        out.append(("Default_" + suffix, w, h, TEAL, WHITE, ["LAUNCH"]))
        out.append(("Default_bottom_" + suffix, w, h, WHITE, GREY, ["BOTTOM"]))
    strips = {"iphone4S": (320, 107), "iphone6": (375, 125), "iphoneX": (375, 125), "iphoneXSM": (414, 138),
              "iphoneXR": (414, 138), "iphone6P": (414, 138)}
    for suffix, (w, h) in strips.items():
        out.append(("bg_bottomView_" + suffix, w, h, WHITE, TEAL, ["BRAND"]))
    # Covers by screen mode in pixels, and the second splash's pictures.
    modes = {"640960": (320, 480), "6401136": (320, 568), "7501334": (375, 667), "12422208": (414, 736),
             "11252436": (375, 812), "8281792": (414, 896), "12422688": (414, 896)}
    for mode, (w, h) in modes.items():
        out.append((mode, w, h, TEAL, WHITE, ["COVER"]))
    seconds = {"640x960": (320, 480), "640x1136": (320, 568), "750x1334": (375, 667), "1242x2208": (414, 736),
               "1125x2436": (375, 812), "828x1792": (414, 896), "1242x2688": (414, 896)}
    for mode, (w, h) in seconds.items():
        out.append(("Default_" + mode, w, h, TEAL, WHITE, ["SPLASH", "2"]))
    return out


def guide_pictures():
    out = []
    sizes = {"640 960": (320, 480), "720 1280": (360, 640), "1125 2436": (375, 812)}
    colours = [(0x21, 0xC9, 0xB8), (0x33, 0x99, 0xFF), (0xFF, 0x99, 0x66)]
    for size, (w, h) in sizes.items():
        for i in range(1, 4):
            n = str(i)
            hans = ("pic-720-1280-" + n) if size == "720 1280" else ("pic-" + size + "-" + n)
            for name, lang in ((hans, "ZH-HANS"), ("pic-" + n + "-zh-Hant-" + size, "ZH-HANT"),
                               ("pic-" + n + "-en-" + size, "EN")):
                out.append((name, w, h, colours[i - 1], WHITE, ["GUIDE " + n, lang]))
    return out


def icon_pictures():
    out = []
    for name, letter, selected in (("tab_icon_myDevice_s_new", "D", True), ("tab_icon_my_n_new", "M", False),
                                   ("tab_icon_my_s_new", "M", True), ("tab_icon_shop_n_new", "S", False),
                                   ("tab_icon_shop_s_new", "S", True), ("tab_icon_myDevice_n_new0", "D", False),
                                   ("tab_icon_myDevice_n_new1", "D", False), ("tab_icon_myDevice_n_new2", "D", False)):
        out.append((name, 25, 25, WHITE, TEAL if selected else GREY, [letter]))
    out.append(("new-pellix-point-s", 5, 5, TEAL, None, None))
    out.append(("new-pellix-point-n", 5, 5, GREY, None, None))
    return out


# The cloud pages' headers: a dark band under their white texts; the cloud centre's then turns light under its
# dark texts.
CLOUD_HEADERS = [
    ("bg-cloud-iphone", 375, 316, 64), ("bg-cloud-iphoneX", 375, 353, 88),
    ("bg-CloudPay-iPhone", 375, 316, 316), ("bg-CloudPay-iPhoneXM", 375, 379, 379),
    ("bg-AddDev-cloud", 375, 269, 269), ("bg-AddDev-cloudX", 375, 301, 301),
]


def banded(w, h, band):
    c = Canvas(w * 2, h * 2, (0xE8, 0xEE, 0xF5))
    c.rect(0, 0, w * 2, band * 2, (0x2B, 0x38, 0x49))
    return c.png()


def draw(w, h, background, ink, lines):
    c = Canvas(w * 2, h * 2, background)
    if lines:
        c.frame(4 if w > 40 else 2, ink)
        c.text(lines, ink)
    return c.png()


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, w, h, rgb in PICTURES:
        path = os.path.join(root, name + "@2x.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png(w * 2, h * 2, rgb))
    for name, w, h, rgb in ALARM_PICTURES:
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(png(w * 2, h * 2, rgb))
    for name, w, h, band in CLOUD_HEADERS:
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(banded(w, h, band))
    for name, w, h, rgb in PLAYBACK_PICTURES + GATEWAY_PICTURES:
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(png(w * 2, h * 2, rgb))
    for name, w, h, background, ink, lines in launch_pictures() + guide_pictures() + icon_pictures() + playback_pictures() + \
            live_pictures():
        with open(os.path.join(root, name + "@2x.png"), "wb") as f:
            f.write(draw(w, h, background, ink, lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
