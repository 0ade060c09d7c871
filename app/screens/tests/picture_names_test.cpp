// Every picture name the pages can ask for has a picture. The names are read from the sources: each
// imageNamed argument that is a text (or a choice between texts) stands for itself; a name built at run time
// (from a pattern, a table of the page or a helper's caller) is listed below with every value it takes, and a
// new call of that kind fails here until its values are listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/uikit/image.h"
#include "platform/uikit/pictures.h"
#include "testkit/uikit/uikit_fixture.h"

namespace fs = std::filesystem;

namespace {

// Scans the source text under `app` and `platform`, joins what it finds with a hand-kept table,
// and looks every resulting name up in one test. `readText` loads a file, `argumentAt` cuts out
// the argument of each call, and `textsOf` decides whether it can be read as plain texts. Names
// that can be read go to `askedBy`; a call that can't is counted per file in `builtCalls`. The
// counts are then checked against the `Built` rows in both directions, and the rows' names join
// `askedBy` before the lookup, so the scan has to finish before the table is used.
struct Built {
  // Compared as text with the path the scan computes relative to the source root, so it needs the
  // same folders and the same spelling. A renamed or moved source needs its row renamed too:
  // otherwise the new path fails as unlisted and the old one as building no name any more.
  const char* file;  // under the source tree
  // Counts places in the source text, not values and not calls made while running. The row of
  // `AlarmLineView.cpp` has 1 call with 3 names, while that of `QLKControlFactory.cpp` has 4 calls
  // sharing 2 names, so this number and the length of `names` need not agree.
  int calls;         // imageNamed calls in it whose name is built at run time
  // Each entry is looked up exactly as written, as long as the file still has a built call. The
  // same name may stand in several rows, since the names are gathered in a map that keeps a set of
  // files for each.
  std::vector<std::string> names;
};

// clang-format off
const std::vector<Built> kBuilt = {
    {"app/account/HVLoginViewController.cpp", 2, {"btn_del_n_new", "btn_pull_new", "btn_up_new", "lookPassWord_normal", "lookPassWord_selected"}},
    {"app/account/HVPersionViewController.cpp", 2, {"center_new_Icon_0", "center_new_Icon_1", "center_new_Icon_2", "center_new_Icon_3", "center_new_Icon_4", "center_new_Icon_5", "center_new_Icon_6", "device_group_cell_indicator", "icon-center-headImage_large"}},
    {"app/web/HVClearCacheTableViewCell.cpp", 1, {"btn-selected", "btn-unSelected", "btn_close", "btn_open", "icon-more", "tag_line_Icon"}},
    {"app/account/HVUserOperationCell.cpp", 1, {"device_group_cell_indicator", "icon-center-headImage"}},
    {"app/adddevice/code/HVAddCatDeviceAlertView.cpp", 1, {"cat_step_1", "cat_step_2", "cat_step_3", "Alert_head", "icon_cat_leftnav_selected", "no_select_Icon"}},
    {"app/adddevice/code/HVAddDeviceSettingViewController.cpp", 1, {"icon_addDev_connectWifi_en", "icon_addDev_connectWifi_menling_en", "icon_addDev_connectWifi_menling_zh-Hans", "icon_addDev_connectWifi_menling_zh-Hant", "icon_addDev_connectWifi_zh-Hans", "icon_addDev_connectWifi_zh-Hant", "icon_addDev_linkpower", "icon_addDev_reset", "icon_addDev_reset_menling"}},
    {"app/adddevice/code/HVSerchDeviceViewController.cpp", 1, {"serch_device_Icon", "serch_device_Icon_en"}},
    {"app/adddevice/wifi/SoundWaveGuidedPages.cpp", 1, {"Baby_reset_Icon", "cat_HOME_Icon", "cat_acoustic_configuration", "click_sendWave_Icon", "click_sendWave_Icon_new", "hidden_password_Icon", "icon_config_camera_new", "icon_config_cat", "icon_device_add_k1", "send_wave_Icon", "showPwd_Icon"}},
    {"app/alarm/HVAlarmInfoTableViewCell.cpp", 1, {"AccuratePlayback_alarm_pb_no_read", "AccuratePlayback_alarm_pb_read", "alarm_image_Icon_small_new", "btn-selected", "btn-unSelected", "icon-noread-weRecord", "icon-noread-weVideo", "icon-read-weRecord", "icon-read-weVideo", "pic-alarmCell"}},
    {"app/alarm/HVAlarmVideoControllerControls.cpp", 4, {"bg-alarm-slider", "btn-alarm-playback-capture-h", "btn-alarm-playback-capture-n", "btn-alarm-playback-land-h", "btn-alarm-playback-land-n", "btn-alarm-playback-noVoice-h", "btn-alarm-playback-noVoice-n", "btn-alarm-playback-pause-h", "btn-alarm-playback-pause-n", "btn-alarm-playback-play-h", "btn-alarm-playback-play-n", "btn-alarm-playback-record-h", "btn-alarm-playback-record-n", "btn-alarm-playback-stopRecord-h", "btn-alarm-playback-stopRecord-n", "btn-alarm-playback-voice-h", "btn-alarm-playback-voice-n", "btn-playback-land-capture-h", "btn-playback-land-capture-n", "btn-playback-land-closeAudio-h", "btn-playback-land-closeAudio-n", "btn-playback-land-openVoice-h", "btn-playback-land-openVoice-n", "btn-playback-land-pause-h", "btn-playback-land-pause-n", "btn-playback-land-play-h", "btn-playback-land-play-n", "btn-playback-land-record-h", "btn-playback-land-record-n", "btn-playback-land-stopRecord-h", "btn-playback-land-stopRecord-n", "nav_Back_Icon"}},
    {"app/alarm/HVAlarmViewControllerList.cpp", 1, {"p1", "p10", "p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "r1", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r2", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r3", "r30", "r31", "r32", "r33", "r34", "r35", "r36", "r37", "r38", "r39", "r4", "r40", "r41", "r42", "r5", "r6", "r7", "r8", "r9"}},
    {"app/alarm/zones/AlarmLineView.cpp", 1, {"AB_orientation", "A_B_orientation", "B_A_orientation"}},
    {"app/alarm/zones/HVSecondAlarmRecordListVController.cpp", 1, {"btn-nav-back", "btn_addRecod_n", "btn_addRecod_p", "icon_select_Sound", "secondDeleteRecordEn_pic", "secondDeleteRecordHant_pic", "secondDeleteRecord_pic"}},
    {"app/alarm/zones/HVSecondAlarmRecordViewController.cpp", 1, {"btn-nav-back", "btn_alarmRecord_n", "btn_alarmRecord_p", "secondRecordAudioEn_pic", "secondRecordAudioHant_pic", "secondRecordAudio_pic"}},
    {"app/alarm/zones/SecondRegionScreen.cpp", 1, {"pic_line_en", "pic_line_zh_Hans", "pic_line_zh_Hant", "pic_share_zh_Hans", "pic_share_zh_Hant", "pic_share_zh_en"}},
    {"app/album/HVMyPhotoViewController.cpp", 1, {"btn-nav-back", "icon-album-download", "icon-album-file"}},
    {"app/album/HVNLargePhotoViewController.cpp", 1, {"btn-local-nav-download", "img_share_Icon"}},
    {"app/album/HVShareDeviceTableViewController.cpp", 1, {"icon_Invitation_QRcode", "icon_share_control", "no_select_Icon", "select_Icon", "tag_line_Icon"}},
    {"app/album/HVShareListControlTableViewController.cpp", 2, {"icon-center-headImage_large", "p1", "p10", "p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "r1", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r2", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r3", "r30", "r31", "r32", "r33", "r34", "r35", "r36", "r37", "r38", "r39", "r4", "r40", "r41", "r42", "r5", "r6", "r7", "r8", "r9", "tag_line_Icon"}},
    {"app/album/HVShareQRViewController.cpp", 1, {"appIcon_QR_Icon", "icon_QR1", "icon_QR2", "icon_QR3", "icon_QR4", "icon_tip"}},
    {"app/cateye/HVCCatSetView.cpp", 1, {"Alert_head"}},
    {"app/cateye/HVSmartViewController.cpp", 4, {"btn_K7_close_h", "btn_caputre_n", "btn_caputre_p", "btn_catRing_close_h", "btn_catRing_close_n", "btn_closeTalk_n", "btn_openTalk_h", "btn_openTalk_n", "btn_openVideo_h", "btn_openVideo_n", "close_H_Icon", "icon_cat_smart"}},
    {"app/video/cateye/HVCatOperationView.cpp", 3, {"bg-operation", "bg-operation-line1", "bg-operation-line2", "btn-cat-capture", "btn-cat-capture-unsupport", "btn-cat-fileManager", "btn-cat-fileManager-unsupport", "btn-cat-openDoor", "btn-cat-openDoor-unsupport", "btn-cat-record", "btn-cat-record-unsupport", "btn-cat-stopRecord", "btn-cat-talk-unsupport", "btn-doubleTalk", "btn-doubleTalk-h", "btn-stopRecord-h"}},
    {"app/video/cateye/HVCatRealVideoLandToolBar.cpp", 4, {"btn-land-audio-h", "btn-land-audio-n", "btn-land-catPhoto-h", "btn-land-catPhoto-n", "btn-land-catpture-h", "btn-land-catpture-n", "btn-land-opendoor-n", "btn-land-opendoor-unsupport", "btn-land-record-h", "btn-land-record-n", "btn-land-stopRecord-h", "btn-land-stopRecord-n", "btn-land-stream-h", "btn-land-stream-n", "btn-land-talk-h", "btn-land-talk-n", "btn-land-talk-s", "btn-land-unAudio-h", "btn-land-unAudio-n"}},
    {"app/cateye/storage/CatStorageCell.cpp", 3, {"bg_cat_thumb_default_photo", "bg_cat_thumb_default_video", "bg_member_of_family_thumb_default_photo_add", "icon-catVideo-play", "icon_checkbox_normal_new", "icon_checkbox_selected_new"}},
    {"app/cloud/HVAddDevCloudViewController.cpp", 1, {"bg-AddDev-cloud", "bg-AddDev-cloudX", "btn-nav-back-white", "icon-cloud-1", "icon-cloud-2", "icon-cloud-3"}},
    {"app/cloud/HVCloudCenterViewController.cpp", 1, {"bg-cloud-iphone", "bg-cloud-iphoneX", "btn-nav-back-white", "icon-adTip", "icon-cloud-1", "icon-cloud-2", "icon-cloud-3"}},
    {"app/cloud/HVCloudMissionViewController.cpp", 1, {"btn-nav-back-white", "icon-arrow-left", "icon-arrow-right", "icon-brackets-left", "icon-brackets-right", "pic-first-step", "pic-second-step", "pic-third-step"}},
    {"app/cloud/HVCloudOpenViewController.cpp", 1, {"bg-CloudPay-iPhone", "bg-CloudPay-iPhoneXM", "bg-open-free-vertical", "bg-open-pay-vertical", "btn-nav-back-white", "icon-cloudTip1", "icon-cloudTip2", "icon-cloudTip3"}},
    {"app/cloud/HVLegalRightViewController.cpp", 1, {"bg_persion_copy", "icon_my_member", "icon_nav_rule", "icon_point"}},
    {"app/devsettings/HVDevSettingRowCell.cpp", 2, {"HVSwitch_Cirle", "HVSwitch_Close", "HVSwitch_Open", "device_group_cell_indicator"}},
    {"app/doorbell/BellCallCommon.cpp", 5, {"bell_H_Icon", "bell_N_Icon", "bell_NoSelect_Live", "bell_close_circle_n", "bell_hangup_close_n", "bell_hangup_close_p", "bell_open_circle_n", "bell_switch_bg_n", "btn-land-back-n", "btn-nav-back", "btn_K7_closeTalk_h", "btn_K7_closeTalk_n", "btn_K7_close_h", "btn_K7_openTalk_h", "btn_K7_openTalk_n", "btn_addRecod_n", "btn_addRecod_p", "btn_alarmList_allScreen_n", "btn_alarmList_allScreen_p", "btn_alarmRecord_n", "btn_alarmRecord_p", "btn_bell_alertSound_n", "btn_bell_alertSound_p", "btn_bell_answer_n", "btn_bell_answer_p", "btn_bell_close_alert_n", "btn_bell_close_alert_p", "btn_bell_close_talk_n", "btn_bell_close_talk_p", "btn_bell_hangup_n", "btn_bell_hangup_p", "btn_bell_happy_changeSound_n", "btn_bell_happy_changeSound_p", "btn_bell_haveSound_n", "btn_bell_haveSound_p", "btn_bell_land_alert_n", "btn_bell_land_alert_p", "btn_bell_noSound_n", "btn_bell_noSound_p", "btn_bell_open_alertSound_n", "btn_bell_open_alertSound_p", "btn_bell_reply_message_n", "btn_bell_reply_message_p", "btn_bell_reply_n", "btn_bell_reply_p", "btn_capture_bell_n", "btn_capture_bell_p", "btn_changeSound_girl_n", "btn_changeSound_girl_p", "btn_changeSound_uncle_n", "btn_changeSound_uncle_p", "btn_close_bell_alert_n", "btn_close_bell_alert_p", "btn_nav_more", "btn_openVideo_h", "btn_openVideo_n", "btn_record_bell_n", "btn_record_bell_p", "btn_silence_NoSelect_n", "btn_silence_NoSelect_p", "btn_silence_select_s", "btn_start_talk_n", "btn_start_talk_p", "btn_stop_record_bell_n", "btn_stop_record_bell_p", "close_H_Icon", "icon_add_bell", "icon_bell_batteryFour", "icon_bell_batteryLow", "icon_bell_batteryOne", "icon_bell_batterySecond", "icon_bell_batteryThree", "icon_cat_smart", "icon_k7", "sanpshot_H_Icon", "sanpshot_N_Icon", "secondDeleteRecordEn_pic", "secondDeleteRecordHant_pic", "secondDeleteRecord_pic", "secondRecordAudioEn_pic", "secondRecordAudioHant_pic", "secondRecordAudio_pic"}},
    {"app/doorbell/BellRecordSoundViewController.cpp", 1, {"btn-nav-back", "btn_alarmRecord_n", "btn_alarmRecord_p", "secondRecordAudioEn_pic", "secondRecordAudioHant_pic", "secondRecordAudio_pic"}},
    {"app/doorbell/HVBellAlarmRecordListViewController.cpp", 1, {"btn-nav-back", "btn_addRecod_n", "btn_addRecod_p", "secondDeleteRecordEn_pic", "secondDeleteRecordHant_pic", "secondDeleteRecord_pic"}},
    {"app/doorbell/HVBellAlarmTableViewCell.cpp", 1, {"AccuratePlayback_alarm_pb_no_read", "AccuratePlayback_alarm_pb_read", "bell_NoPic_Small", "pic-alarmCell", "xin_Edit_chb_n", "xin_Edit_chb_s"}},
    {"app/doorbell/HVBellPushAlarmViewControllerVideo.cpp", 1, {"btn_alarmList_allScreen_n", "btn_alarmList_allScreen_p", "icon_bell_batteryFour", "icon_bell_batteryLow", "icon_bell_batteryOne", "icon_bell_batterySecond", "icon_bell_batteryThree"}},
    {"app/doorbell/HVDoorbellViewController.cpp", 6, {"backImage_down", "bell_first_back_image", "btn-nav-back", "btn_alarmList_allScreen_n", "btn_alarmList_allScreen_p", "btn_alarmList_down_n", "btn_alarmList_down_p", "btn_alarmList_fDown_n", "btn_alarmList_fDown_p", "btn_alarmList_pause_n", "btn_alarmList_pause_p", "btn_alarmList_sound_n", "btn_alarmList_sound_p", "btn_bellPlaying_n", "btn_bellPlaying_p", "btn_nav_bellSetting", "btn_nav_bellSetting_p", "btn_silence_n", "btn_silence_p", "icon_Inverted_triangle", "icon_bell_batteryFour", "icon_bell_batteryLow", "icon_bell_batteryOne", "icon_bell_batterySecond", "icon_bell_batteryThree", "pic-noAlarmMsg", "shixinyuan", "xin_Edit_delete_n", "xin_Edit_share_n", "xin_Edit_share_p"}},
    {"app/doorbell/HVDoorbellViewControllerLand.cpp", 1, {"backImage_up", "btn-land-back-h", "btn-land-back-n", "btn_alarmList_alert_n", "btn_alarmList_alert_p", "btn_bellPlaying_n", "btn_share_allScreen_n", "btn_share_allScreen_p"}},
    {"app/doorbell/HVDoorbellViewControllerList.cpp", 2, {"bell_NoPic_en", "bell_NoPic_zh_hant", "bell_NoPic_zh_hants", "p1", "p10", "p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "r1", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r2", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r3", "r30", "r31", "r32", "r33", "r34", "r35", "r36", "r37", "r38", "r39", "r4", "r40", "r41", "r42", "r5", "r6", "r7", "r8", "r9"}},
    {"app/doorbell/settings/BellDeviceDetailViewController.cpp", 1, {"alarm_type_icon", "batteryM-10%", "batteryM-100%", "batteryM-25%", "batteryM-50%", "batteryM-75%"}},
    {"app/gateway/GateWaySettingTableViewCell.cpp", 1, {"btn_close", "btn_open", "icon-more"}},
    {"app/gateway/HVNWSystemViewController.cpp", 3, {"new_wind_system_nav_back", "nwSystem_bg_arc_image", "nwSystem_bg_image", "nwSystem_bg_image_wind", "nwSystem_bw_btn_n", "nwSystem_bw_btn_p", "nwSystem_off_btn_n", "nwSystem_off_btn_p", "nwSystem_progress_1", "nwSystem_progress_2", "nwSystem_progress_3", "nwSystem_progress_4", "nwSystem_progress_bottom", "nwSystem_progress_top", "nwSystem_start_btn_bg_n", "nwSystem_start_btn_bg_p", "nwSystem_sw_btn_n", "nwSystem_sw_btn_p"}},
    {"app/gateway/HVOneSelfGatewayAddDeviceViewController.cpp", 1, {"SelectionOfIntelligentSensors", "device_group_cell_indicator", "icon-door"}},
    {"app/gateway/HVOneSelfGatewayListViewController.cpp", 2, {"demo_home_setting_icon", "gatewayProductManagement_addDevice", "p1", "p10", "p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "pic_nofindDev", "r1", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r2", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r3", "r30", "r31", "r32", "r33", "r34", "r35", "r36", "r37", "r38", "r39", "r4", "r40", "r41", "r42", "r5", "r6", "r7", "r8", "r9"}},
    {"app/gateway/HVOneSelfGatewayManagementTableViewCell.cpp", 1, {"ProductManagementAlarm"}},
    {"app/gateway/HVOneSelfUpdateCell.cpp", 1, {"btn_close", "btn_open", "icon-more"}},
    {"app/gateway/legacy/GateWaySettingTableViewCell.cpp", 1, {"btn_close", "btn_open", "icon-more"}},
    {"app/gateway/legacy/HVAddGateWayViewController.cpp", 1, {"btn-nav-back", "icon_account_gateway", "pic_gateway_addSuccess", "pic_gayeway_prepare"}},
    {"app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.cpp", 1, {"AddOfIntelligentSensors", "SelectionOfIntelligentSensors", "btn-nav-back", "device_group_cell_indicator", "icon-door"}},
    {"app/gateway/legacy/HVGatewayProductManagementViewController.cpp", 3, {"CarbonMonoxideAlarm", "CombustibleGasAlarm", "HumanInfrared", "IntelligentDoor", "ProductManagementAlarm", "SmokeAlarm", "WaterImmersion", "gatewayProductManagement_addDevice", "icon-door", "p1", "p10", "p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "pic_nofindDev", "r1", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r2", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r3", "r30", "r31", "r32", "r33", "r34", "r35", "r36", "r37", "r38", "r39", "r4", "r40", "r41", "r42", "r5", "r6", "r7", "r8", "r9"}},
    {"app/home/DEMOHomeViewController.cpp", 2, {"demo_home_noDevice_image", "nav_icon_addDev_new", "nav_icon_group_new", "p1", "p10", "p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "r1", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r2", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r3", "r30", "r31", "r32", "r33", "r34", "r35", "r36", "r37", "r38", "r39", "r4", "r40", "r41", "r42", "r43", "r44", "r45", "r46", "r5", "r6", "r7", "r8", "r9"}},
    {"app/home/HVCreateGroupViewController.cpp", 1, {"btn-addDevice", "btn-nav-back", "btn_del_n_new", "icon-addDevce-cat", "icon-addDevice-camera", "icon-addDevice-gateWay", "icon-menling"}},
    {"app/home/HVDeviceListTableViewCell.cpp", 3, {"battery", "battery-100%", "battery-20%", "battery-50%", "battery-80%", "batteryM-10%", "batteryM-100%", "batteryM-25%", "batteryM-50%", "batteryM-75%", "card_anti_demolition", "card_menling", "card_move_detection", "card_overview_of_today", "demo_home_camera_icon", "demo_home_cat_icon", "demo_home_gateWay_icon", "demo_home_menling_icon", "demo_home_more_icon", "demo_home_more_red_icon", "demo_home_nw_icon", "device_image_bg_color_new", "icon-TF-damageTip"}},
    {"app/home/HVMoreBtnView.cpp", 3, {"demo_home_alarm_icon", "demo_home_alarm_red_icon", "demo_home_alarm_red_s_icon", "demo_home_alarm_s_icon", "demo_home_alarm_switch_icon", "demo_home_alarm_switch_off_icon", "demo_home_alarm_switch_on_icon", "demo_home_cloud_icon", "demo_home_cloud_s_icon", "demo_home_moreBtn_bgPic", "demo_home_moreBtn_bgPic_low", "demo_home_playback_icon", "demo_home_playback_s_icon", "demo_home_setting_icon", "demo_home_setting_s_icon", "demo_home_share_icon", "demo_home_share_s_icon", "ic_spot"}},
    {"app/home/HVSelectDeviceViewController.cpp", 1, {"btn-selected", "btn-unSelected", "demo_home_menling_icon", "icon-camera", "icon-cat", "icon-gateWay", "pic-no-device"}},
    {"app/live/HVVideoViewControllerCloud.cpp", 4, {"bg-open-free-Horizontal", "bg-open-pay-Horizontal", "btn-close-cloud-n", "btn-close-cloud-p", "icon-AP-NET-Config-en", "icon-AP-NET-Config-zh-Hans", "icon-AP-NET-Config-zh-Hant", "icon-cloud-image-video-en", "icon-cloud-image-video-zh-Hans", "icon-cloud-image-video-zh-Hant", "icon-piont-free", "icon-piont-pay"}},
    {"app/live/HVVideoViewControllerExits.cpp", 1, {"bg_lightAlarm", "btn-land-back-h", "btn-land-back-n", "btn-nav-more", "icon_alarm_normal", "icon_alarm_normal-s", "icon_lightAlarm_btn", "icon_lightAlarm_land", "nav_icon_addDev_new", "new_version"}},
    {"app/live/multiscreen/DevicesListAddTableViewCell.cpp", 1, {"chb-n", "chb-s", "fishEye_drag_add_device_select", "icon-IPC-offLine", "icon-IPC-onLine", "icon-IPC-shared", "icon-cat-offLine", "icon-cat-onLine", "icon-cat-shared"}},
    {"app/video/HVOperationView.cpp", 2, {"bg-operation", "bg-operation-line1", "bg-operation-line2", "btn-capture", "btn-capture-unsupport", "btn-cat-talk-unsupport", "btn-doubleTalk", "btn-doubleTalk-h", "btn-playback", "btn-playback-unsupport", "btn-ptz", "btn-ptz-unsupport", "btn-record", "btn-record-unsupport", "btn-stopRecord-h"}},
    {"app/video/HVPTZView.cpp", 1, {"bg-ptz", "bg-ptz-line1", "bg-ptz-line2", "bg-slider-h", "bg-slider-n", "btn-ptz-down", "btn-ptz-left", "btn-ptz-right", "btn-ptz-up"}},
    {"app/video/HVRealTimeVideoToolBar.cpp", 4, {"bg-video-toolBar", "btn-land-view-n", "btn-land-view-p", "btn-no-voice-n", "btn-no-voice-p", "btn-setting-p", "btn-setting-video-n", "btn-voice-n", "btn-voice-p", "btn_close_privacyHide_n", "btn_close_privacyHide_p", "btn_open_privacyHide_n", "btn_open_privacyHide_p"}},
    {"app/video/LandToolSupport.h", 1, {"btn-land-audio-h", "btn-land-audio-n", "btn-land-catpture-h", "btn-land-catpture-n", "btn-land-playback-h", "btn-land-playback-n", "btn-land-record-h", "btn-land-record-n", "btn-land-stopRecord-h", "btn-land-stopRecord-n", "btn-land-stream-h", "btn-land-stream-n", "btn-land-talk-h", "btn-land-talk-n", "btn-land-talk-s", "btn-land-unAudio-h", "btn-land-unAudio-n", "btn_bell_land_alert_n", "btn_bell_land_alert_p", "btn_bell_land_changeSound_n", "btn_bell_land_changeSound_p", "btn_bell_land_reply_n", "btn_bell_land_reply_p", "btn_close_privacyHide_land_n", "btn_close_privacyHide_land_p", "btn_open_privacyHide_land_n", "btn_open_privacyHide_land_p"}},
    {"app/video/HVYTView.cpp", 1, {"YT-down", "YT-left", "YT-right", "YT-up"}},
    {"app/playback/HVPlayBackToolBarView.cpp", 2, {"playBack_capImage", "playBack_capImage_selected", "playBack_playing", "playBack_stop", "playback_lanchScreen", "playback_lanchScreen_selected", "playback_video", "playback_video_selected", "playback_voice_close", "playback_voice_open", "slider_thumb"}},
    {"app/playback/HVLandscapeTools.cpp", 6, {"btn-playback-land-capture-new-h", "btn-playback-land-capture-new-n", "btn-playback-land-closeAudio-new-h", "btn-playback-land-closeAudio-new-n", "btn-playback-land-fullScreen-new-h", "btn-playback-land-fullScreen-new-n", "btn-playback-land-openVoice-new-h", "btn-playback-land-openVoice-new-n", "btn-playback-land-pause-new-h", "btn-playback-land-pause-new-n", "btn-playback-land-play-new-h", "btn-playback-land-play-new-n", "btn-playback-land-record-new-h", "btn-playback-land-record-new-n", "btn-playback-land-stopRecord-new-h", "btn-playback-land-stopRecord-new-n", "playBack_capImage", "playBack_capImage_selected", "playBack_playing", "playBack_stop", "playback_lanchScreen", "playback_lanchScreen_selected", "playback_video", "playback_video_selected", "playback_voice_close", "playback_voice_open"}},
    {"app/playback/HVPlayBackViewControllerLayout.cpp", 1, {"AccuratePlayback_alarm_btn_n", "AccuratePlayback_alarm_btn_p", "AccuratePlayback_alarm_pb_no_read", "AccuratePlayback_alarm_pb_read", "AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p", "AccuratePlayback_listen_btn_n", "AccuratePlayback_listen_btn_p", "AccuratePlayback_listening_btn_n", "AccuratePlayback_listening_btn_p", "AccuratePlayback_pb_btn_n", "AccuratePlayback_pb_btn_p", "AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p", "AccuratePlayback_record_btn_n", "AccuratePlayback_record_btn_p", "AccuratePlayback_recording_btn_n", "AccuratePlayback_recording_btn_p", "AccuratePlayback_speedPlay_triangle_n", "AccuratePlayback_speedPlay_triangle_p", "bg-playback-land-slider", "btn-land-back-h", "btn-land-back-n", "btn-nav-back", "btn-playback-land-capture-new-h", "btn-playback-land-capture-new-n", "btn-playback-land-closeAudio-new-h", "btn-playback-land-closeAudio-new-n", "btn-playback-land-openVoice-new-h", "btn-playback-land-openVoice-new-n", "btn-playback-land-record-new-h", "btn-playback-land-record-new-n", "btn-playback-land-stopRecord-new-h", "btn-playback-land-stopRecord-new-n", "icon_Inverted_triangle", "icon_alarmDomain_new", "icon_remote_list", "icon_videoDomain_new", "playback_alarm_video_bg_image", "playback_playOrPause_pause_n_image", "playback_playOrPause_pause_p_image", "playback_playOrPause_play_n_image", "playback_playOrPause_play_p_image", "slider_thumb"}},
    {"app/playback/connect/HVIPCPlayBackViewControllerLayout.cpp", 1, {"AccuratePlayback_alarm_btn_n", "AccuratePlayback_alarm_btn_p", "AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p", "AccuratePlayback_listen_btn_n", "AccuratePlayback_listen_btn_p", "AccuratePlayback_listening_btn_n", "AccuratePlayback_listening_btn_p", "AccuratePlayback_pb_btn_n", "AccuratePlayback_pb_btn_p", "AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p", "AccuratePlayback_record_btn_n", "AccuratePlayback_record_btn_p", "AccuratePlayback_recording_btn_n", "AccuratePlayback_recording_btn_p", "AccuratePlayback_speedPlay_triangle_n", "AccuratePlayback_speedPlay_triangle_p", "btn-nav-back", "icon_Inverted_triangle", "icon_alarmDomain_new", "icon_remote_list", "icon_videoDomain_new", "playback_playOrPause_pause_n_image", "playback_playOrPause_pause_p_image", "playback_playOrPause_play_n_image", "playback_playOrPause_play_p_image"}},
    {"app/playback/connect/QLKHLSPlayerViewController.cpp", 4, {"btn-alarm-playback-capture-h", "btn-alarm-playback-capture-n", "btn-alarm-playback-download-h", "btn-alarm-playback-download-n", "btn-alarm-playback-land-h", "btn-alarm-playback-land-n", "btn-alarm-playback-noVoice-h", "btn-alarm-playback-noVoice-n", "btn-alarm-playback-pause-h", "btn-alarm-playback-pause-n", "btn-alarm-playback-play-h", "btn-alarm-playback-play-n", "btn-alarm-playback-stopRecord-h", "btn-alarm-playback-stopRecord-n", "btn-alarm-playback-voice-h", "btn-alarm-playback-voice-n", "btn-playback-land-capture-h", "btn-playback-land-capture-n", "btn-playback-land-closeAudio-h", "btn-playback-land-closeAudio-n", "btn-playback-land-download-h", "btn-playback-land-download-n", "btn-playback-land-openVoice-h", "btn-playback-land-openVoice-n", "btn-playback-land-stopRecord-h", "btn-playback-land-stopRecord-n"}},
    {"app/playback/connect/HVIPCPlayListControllerViewController.cpp", 1, {"btn-nav-back", "down_img_style1", "down_img_style_new_n", "down_img_style_new_s"}},
    {"app/shell/AppDelegate.cpp", 1, {"11252436", "12422208", "12422688", "6401136", "640960", "7501334", "8281792"}},
    {"app/shell/AppDelegateAlerts.cpp", 1, {"pic-photo-tip-", "pic-photo-tip-iPhoneX-", "pic-photo-tip-en", "pic-photo-tip-iPhoneX-en", "pic-photo-tip-iPhoneX-zh-Hans", "pic-photo-tip-iPhoneX-zh-Hant", "pic-photo-tip-zh-Hans", "pic-photo-tip-zh-Hant"}},
    {"app/shell/AppDelegateBackground.cpp", 1, {"Default_1125x2436", "Default_1242x2208", "Default_640x1136", "Default_640x960", "Default_750x1334"}},
    {"app/shell/BaseViewController.cpp", 1, {"btn-nav-back"}},
    {"app/shell/DEMOTableBarViewController.cpp", 2, {"tab_icon_myDevice_n_new0", "tab_icon_myDevice_n_new1", "tab_icon_myDevice_n_new2", "tab_icon_myDevice_s_new", "tab_icon_my_n_new", "tab_icon_my_s_new", "tab_icon_shop_n_new", "tab_icon_shop_s_new"}},
    {"app/shell/HVDefaultViewController.cpp", 3, {"Default_1125x2436", "Default_1242x2208", "Default_1242x2688", "Default_640x1136", "Default_640x960", "Default_750x1334", "Default_828x1792", "Default_bottom_iphone4", "Default_bottom_iphone6", "Default_bottom_iphoneX", "Default_iphone4", "Default_iphone6", "Default_iphoneX", "bg_bottomView_iphone4S", "bg_bottomView_iphone6", "bg_bottomView_iphone6P", "bg_bottomView_iphoneX", "bg_bottomView_iphoneXR", "bg_bottomView_iphoneXSM"}},
    {"app/shell/HVFirsLaunchViewController.cpp", 1, {"new-pellix-point-n", "new-pellix-point-s", "pic-1-en-1125 2436", "pic-1-en-640 960", "pic-1-en-720 1280", "pic-1-zh-Hant-1125 2436", "pic-1-zh-Hant-640 960", "pic-1-zh-Hant-720 1280", "pic-1125 2436-1", "pic-1125 2436-2", "pic-1125 2436-3", "pic-2-en-1125 2436", "pic-2-en-640 960", "pic-2-en-720 1280", "pic-2-zh-Hant-1125 2436", "pic-2-zh-Hant-640 960", "pic-2-zh-Hant-720 1280", "pic-3-en-1125 2436", "pic-3-en-640 960", "pic-3-en-720 1280", "pic-3-zh-Hant-1125 2436", "pic-3-zh-Hant-640 960", "pic-3-zh-Hant-720 1280", "pic-640 960-1", "pic-640 960-2", "pic-640 960-3", "pic-720-1280-1", "pic-720-1280-2", "pic-720-1280-3"}},
    {"app/uikit/HVPanelAlerts.cpp", 1, {"no_select_Icon", "select_Icon"}},
    {"app/uikit/ProgressHUD.cpp", 1, {"AccuratePlayback_alarm_btn_n", "AccuratePlayback_alarm_btn_p", "AccuratePlayback_alarm_pb_no_read", "AccuratePlayback_alarm_pb_read", "AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p", "AccuratePlayback_list", "AccuratePlayback_listen_btn_n", "AccuratePlayback_listen_btn_p", "AccuratePlayback_listening_btn_n", "AccuratePlayback_listening_btn_p", "AccuratePlayback_pb_btn_n", "AccuratePlayback_pb_btn_p", "AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p", "AccuratePlayback_record_btn_n", "AccuratePlayback_record_btn_p", "AccuratePlayback_recording_btn_n", "AccuratePlayback_recording_btn_p", "AccuratePlayback_speedPlay_triangle_n", "AccuratePlayback_speedPlay_triangle_p", "AddOfIntelligentSensors", "Alert_head", "Baby_reset_Icon", "CarbonMonoxideAlarm", "CombustibleGasAlarm", "HumanInfrared", "Image_CatConfigTip", "Image_deviceConfigTip", "IntelligentDoor", "ProductManagementAlarm", "Setting_member_of_family_user_icon", "SmokeAlarm", "WaterImmersion", "addDevice_nav_closeLight_icon_new", "addDevice_nav_openLight_icon_new", "alarm_image_Icon_new", "alarm_set_Icon", "alarm_type_icon", "appIcon_QR_Icon", "backImage_down", "backImage_up", "battery", "bell_H_Icon", "bell_N_Icon", "bell_NoPic_en", "bell_NoPic_zh_hant", "bell_NoPic_zh_hants", "bell_NoSelect_Live", "bell_first_back_image", "bg-CloudPay-iPhone", "bg-CloudPay-iPhoneXM", "bg-alarm-slider", "bg-cloud-iphone", "bg-cloud-iphoneX", "bg-moreTipOne-image", "bg-open-free-Horizontal", "bg-open-free-vertical", "bg-open-pay-Horizontal", "bg-open-pay-vertical", "bg-playback-land-slider", "bg-swp", "bg_cat_thumb_default_photo", "bg_deviceBind2", "bg_lightAlarm", "bg_persion_copy", "bt-tip-double", "btn-addDevice", "btn-alarm-playback-capture-h", "btn-alarm-playback-capture-n", "btn-alarm-playback-land-h", "btn-alarm-playback-land-n", "btn-alarm-playback-noVoice-h", "btn-alarm-playback-noVoice-n", "btn-alarm-playback-pause-h", "btn-alarm-playback-pause-n", "btn-alarm-playback-play-h", "btn-alarm-playback-play-n", "btn-alarm-playback-record-h", "btn-alarm-playback-record-n", "btn-alarm-playback-stopRecord-h", "btn-alarm-playback-stopRecord-n", "btn-alarm-playback-voice-h", "btn-alarm-playback-voice-n", "btn-close-cloud-n", "btn-close-cloud-p", "btn-land-back-h", "btn-land-back-n", "btn-land-talk-h", "btn-nav-back", "btn-nav-back-white", "btn-nav-more", "btn-playback-land-capture-h", "btn-playback-land-capture-n", "btn-playback-land-capture-new-h", "btn-playback-land-capture-new-n", "btn-playback-land-closeAudio-h", "btn-playback-land-closeAudio-n", "btn-playback-land-closeAudio-new-h", "btn-playback-land-closeAudio-new-n", "btn-playback-land-openVoice-h", "btn-playback-land-openVoice-n", "btn-playback-land-openVoice-new-h", "btn-playback-land-openVoice-new-n", "btn-playback-land-pause-h", "btn-playback-land-pause-n", "btn-playback-land-play-h", "btn-playback-land-play-n", "btn-playback-land-record-h", "btn-playback-land-record-n", "btn-playback-land-record-new-h", "btn-playback-land-record-new-n", "btn-playback-land-stopRecord-h", "btn-playback-land-stopRecord-n", "btn-playback-land-stopRecord-new-h", "btn-playback-land-stopRecord-new-n", "btn-retry", "btn-selected", "btn-unSelected", "btn_H_bg", "btn_K7_closeTalk_h", "btn_K7_closeTalk_n", "btn_K7_close_h", "btn_K7_openTalk_h", "btn_K7_openTalk_n", "btn_N_bg", "btn_addRecod_n", "btn_addRecod_p", "btn_alarmList_alert_n", "btn_alarmList_alert_p", "btn_alarmList_allScreen_n", "btn_alarmList_allScreen_p", "btn_alarmList_down_n", "btn_alarmList_down_p", "btn_alarmList_fDown_n", "btn_alarmList_fDown_p", "btn_alarmList_pause_n", "btn_alarmList_pause_p", "btn_alarmList_sound_n", "btn_alarmList_sound_p", "btn_alarmRecord_n", "btn_alarmRecord_p", "btn_bellPlaying_n", "btn_bellPlaying_p", "btn_bell_alertSound_n", "btn_bell_alertSound_p", "btn_bell_happy_changeSound_n", "btn_bell_happy_changeSound_p", "btn_bell_land_alert_n", "btn_bell_land_alert_p", "btn_bell_open_alertSound_n", "btn_bell_open_alertSound_p", "btn_caputre_n", "btn_caputre_p", "btn_catRing_close_h", "btn_catRing_close_n", "btn_changeSound_girl_n", "btn_changeSound_girl_p", "btn_changeSound_uncle_n", "btn_changeSound_uncle_p", "btn_close", "btn_closeTalk_n", "btn_close_privacyHide_land_n", "btn_close_privacyHide_n", "btn_close_privacyHide_share_land_n", "btn_close_privacyHide_share_n", "btn_del_n_new", "btn_high_Icon", "btn_line_big_n", "btn_line_big_p", "btn_line_small_n", "btn_line_small_p", "btn_nav_bellSetting", "btn_nav_bellSetting_p", "btn_normal_Icon", "btn_open", "btn_openTalk_h", "btn_openTalk_n", "btn_openVideo_h", "btn_openVideo_n", "btn_pull_new", "btn_share_allScreen_n", "btn_share_allScreen_p", "btn_silence_n", "btn_silence_p", "btn_up_new", "cannot_read", "cat_HOME_Icon", "cat_acoustic_configuration", "cat_smart_setting", "catch_move_Icon", "change_admin_Icon", "chb-pic-n", "chb-pic-s", "click_sendWave_Icon", "click_sendWave_Icon_new", "close_H_Icon", "close_light_Icon", "controll_deviceList_big_icon", "controll_deviceList_small_icon", "daynightMode_icn", "demo_home_alarm_icon", "demo_home_alarm_red_icon", "demo_home_alarm_red_s_icon", "demo_home_alarm_s_icon", "demo_home_alarm_switch_icon", "demo_home_alarm_switch_off_icon", "demo_home_alarm_switch_on_icon", "demo_home_cloud_icon", "demo_home_cloud_s_icon", "demo_home_moreBtn_bgPic", "demo_home_moreBtn_bgPic_low", "demo_home_noDevice_image", "demo_home_playback_icon", "demo_home_playback_s_icon", "demo_home_setting_icon", "demo_home_setting_s_icon", "demo_home_share_icon", "demo_home_share_s_icon", "devAdv_default", "device_gray_Icon", "device_group_cell_indicator", "device_group_manage_btn_icon", "device_share_Icon", "down_img_style1", "down_img_style_new_n", "down_img_style_new_s", "eyes_show_n", "eyes_show_p", "gatewayProductManagement_addDevice", "group_home_bg", "group_home_bg_new", "group_home_new", "group_out_bg_new", "hidden_password_Icon", "hls_full_screen", "hls_pause", "hls_play", "hongwai_icon", "ic-distortion", "ic_close_normal", "ic_close_pressed", "ic_spot", "icon-WiFi_info_new", "icon-adTip", "icon-addDevce-cat", "icon-addDevice-camera", "icon-addDevice-gateWay", "icon-album-download", "icon-album-file", "icon-area-n", "icon-area-p", "icon-area-s", "icon-areaS-n", "icon-center-headImage", "icon-center-headImage_large", "icon-changeDate", "icon-door", "icon-menling", "icon-more", "icon-piont-free", "icon-piont-pay", "icon-tab-pic", "icon-whiteLight-close", "icon-whiteLight-open", "icon_Inverted_triangle", "icon_Invitation_QRcode", "icon_MTV", "icon_QR1", "icon_QR2", "icon_QR3", "icon_QR4", "icon_account_gateway", "icon_add_bell", "icon_aiqiyi", "icon_alarmDomain_new", "icon_alarm_normal", "icon_alarm_normal-s", "icon_bell_batteryFour", "icon_bell_batteryLow", "icon_bell_batteryOne", "icon_bell_batterySecond", "icon_bell_batteryThree", "icon_cat_smart", "icon_config_camera_new", "icon_config_cat", "icon_coverAlarm", "icon_device_add_k1", "icon_doorLock_offline", "icon_door_alarm", "icon_help_online_new", "icon_k7", "icon_lightAlarm_btn", "icon_lightAlarm_land", "icon_my_member", "icon_nav_rule", "icon_nightColor", "icon_pirTime", "icon_playback_play", "icon_point", "icon_remote_list", "icon_remote_list_new", "icon_selectGroup_new", "icon_select_Sound", "icon_set_led", "icon_share_control", "icon_stream_ring_lcd", "icon_tencentVideo", "icon_third_dev_add", "icon_tip", "icon_videoDomain_new", "icon_youku", "iphoneQR_Icon", "iphoneQR_add_Icon_new", "lookPassWord_normal", "lookPassWord_selected", "memory_management_Icon", "nav_Back_Icon", "nav_icon_addDev_new", "nav_icon_group_new", "new_version", "new_wind_system_nav_back", "no_select_Icon", "nwSystem_bg_arc_image", "nwSystem_bg_image", "nwSystem_bg_image_wind", "nwSystem_bw_btn_n", "nwSystem_bw_btn_p", "nwSystem_off_btn_n", "nwSystem_off_btn_p", "nwSystem_progress_1", "nwSystem_progress_2", "nwSystem_progress_3", "nwSystem_progress_4", "nwSystem_progress_bottom", "nwSystem_progress_top", "nwSystem_start_btn_bg_n", "nwSystem_start_btn_bg_p", "nwSystem_sw_btn_n", "nwSystem_sw_btn_p", "open_light_Icon", "other_Icon", "pic-alarm-alert", "pic-local-video-local", "pic-menu-iphone x", "pic-no-deviceGroup", "pic-noAlarmMsg", "pic-noPic", "pic-noVideo", "pic_deviceGroup_head_new", "pic_gateway_addSuccess", "pic_gayeway_prepare", "pic_line_en", "pic_line_zh_Hans", "pic_line_zh_Hant", "pic_nofindDev", "pic_share_zh_Hans", "pic_share_zh_Hant", "pic_share_zh_en", "play_1", "playback_alarm_video_bg_image", "playback_playOrPause_pause_n_image", "playback_playOrPause_pause_p_image", "playback_playOrPause_play_n_image", "playback_playOrPause_play_p_image", "privacyHide_video_bg", "pushMsg_control_Icon", "reSet_Icon", "reStart_Icon", "retip_Icon", "right_Icon", "rq_frame_Icon", "sanpshot_H_Icon", "sanpshot_N_Icon", "saoyisao_Icon", "saoyisao_Icon_new", "scan_border", "secondDeleteRecordEn_pic", "secondDeleteRecordHant_pic", "secondDeleteRecord_pic", "secondRecordAudioEn_pic", "secondRecordAudioHant_pic", "secondRecordAudio_pic", "select_Icon", "send_wave_Icon", "send_wave_Icon_new", "sense_icon", "serch_device_Icon", "shixinyuan", "showPwd_Icon", "slider_thumb", "system_set_Icon", "tag_line_Icon", "third_exdev_default", "time_set_Icon", "time_zone_Icon", "timezone_Icon", "tip_bg", "user_password_Icon", "user_password_bg", "verifyCode_bg", "video_orientations_Icon", "waitTime_icon", "xin_Edit_delete_n", "xin_Edit_share_n", "xin_Edit_share_p"}},
    {"app/uikit/QLAlertView.cpp", 2, {"demohome_alarm_bg_pic_cloud_icon_", "Alert_head", "Alert_head_reminder", "Alert_head_update", "bg-alarm-slider", "demohome_alarm_bg_pic", "demohome_alarm_bg_pic_cloud", "demohome_alarm_bg_pic_cloud_icon_en", "demohome_alarm_bg_pic_cloud_icon_zh-Hans", "demohome_alarm_bg_pic_cloud_icon_zh-Hant", "demohome_update_cancel_icon_n", "demohome_update_cancel_icon_p", "hidden_password_Icon", "icon-vip-alert", "no_select_Icon_new", "retip_Icon", "select_Icon_new", "showPwd_Icon"}},
    {"app/uikit/QLKControlFactory.cpp", 4, {"no_select_Icon", "select_Icon"}},
    {"app/uikit/HVTopAdMapView.cpp", 1, {"bg_push_go_n", "bg_push_go_s", "bg_push_main1", "bg_push_main_2", "bg_push_main_down", "bg_push_main_up", "bg_push_next_n", "bg_push_next_s", "btn_push_close_h", "btn_push_close_n", "devAdv_default"}},
};
// clang-format on

std::string readText(const fs::path& p) {
  // Binary mode hands over the bytes as they are stored, with no line-end translation. A file that
  // can't be opened is not reported here: it gives an empty text, in which the scan finds no call.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  // Copies the whole file in one go. For an empty file nothing is inserted and the stream's fail
  // bit is set, but `str()` doesn't look at that bit, so the result is simply an empty string.
  ss << in.rdbuf();
  return ss.str();
}

// The argument of the call whose '(' is at `open`, with texts and characters skipped over.
std::string argumentAt(const std::string& t, size_t open) {
  // Number of round brackets open at the current character. Only round ones are followed, because
  // the end being looked for is the ')' that matches the one at `open`.
  int depth = 0;
  // Starts on the '(' itself rather than after it, so the first step raises the depth to 1 and the
  // matching ')' is the one that brings it back to 0. The caller must have checked that `open`
  // points at a '('.
  for (size_t i = open; i < t.size(); ++i) {
    char c = t[i];
    // A bracket inside a text or a character must not change the depth. In `(f("a)"))` the ')'
    // after the a is passed over; if it counted, the argument would be cut off too early, in the
    // middle of the text.
    if (c == '"' || c == '\'') {
      // Runs to the quote of the same kind that opened the text, so a '"' inside single quotes
      // doesn't end it. A backslash makes the loop jump over the next character, which keeps an
      // escaped quote from ending it either. It stops on the closing quote, and the outer loop's
      // own step moves past that.
      for (++i; i < t.size() && t[i] != c; ++i)
        if (t[i] == '\\') ++i;
    } else if (c == '(') {
      // A bracket of a nested call or a grouped expression. For `(f("a)"))` the depth goes 1, 2,
      // then back to 1 and 0 at the last two brackets.
      ++depth;
    } else if (c == ')' && --depth == 0) {
      // Leaves out both outer brackets. With `open` at 0 and the matching ')' at 8, as in
      // `(f("a)"))`, it takes 7 characters from position 1, which are `f("a)")`. Inner brackets
      // took the depth down in the condition above without reaching 0, so they don't return.
      return t.substr(open + 1, i - open - 1);
    }
  }
  // The text ended before the bracket was closed. An empty argument is no text for `textsOf`, so
  // such a call is counted as one built at run time rather than dropped unseen.
  return "";
}

// The texts of an argument that is a text or a choice of texts (`a ? "x" : b == "y" ? "z" : "w"`): each part
// that a '?' ends is a condition (texts in it are not names); every other part must be one text alone. False
// for any other argument (a variable, a sum, a call).
bool textsOf(const std::string& arg, std::vector<std::string>& texts) {
  // One stretch of the argument between the '?' and ':' marks of the outermost level. The argument
  // is reduced to these short shapes first and judged afterwards, because whether a stretch is a
  // condition or a value is known only when the mark that ends it has been reached.
  struct Part {
    // The shape also ends with the '?' or ':' that closed the part; the last part has no such
    // mark. For `b == "y" ?` the shape is `cccL?`, and for a value followed by a colon it is `L:`.
    // `text` keeps the last literal seen in the part, which is the whole value when the shape
    // holds a single 'L'.
    std::string shape, text;  // shape: 'L' per text, 'c' per other character
    int literals = 0;
  };
  // Starts with one part already open, so that `parts.back()` is valid from the first character on
  // and an argument without any choice ends up as exactly one part.
  std::vector<Part> parts(1);
  // Counts round, square and curly brackets together. A '?' or ':' splits the argument only while
  // this is 0.
  int depth = 0;
  for (size_t i = 0; i < arg.size(); ++i) {
    const char c = arg[i];
    // Literals are taken before any other test, so question marks, colons and brackets inside a
    // text neither split the argument nor change the depth.
    if (c == '"') {
      std::string lit;
      // Reads up to the closing quote and leaves `i` on it, so the outer loop goes on with the
      // character after the text.
      for (++i; i < arg.size() && arg[i] != '"'; ++i) {
        // Steps over the backslash so that the character after it is taken as part of the text,
        // even when it is a quote. `"a\"b"` therefore gives one text, a"b, instead of ending at
        // the second quote.
        if (arg[i] == '\\' && i + 1 < arg.size()) ++i;
        lit += arg[i];
      }
      // One 'L' for the whole literal, whatever its length. Two literals side by side give `LL`,
      // which is not accepted further down, so texts joined by the compiler count as a built name.
      parts.back().shape += 'L';
      // Overwrites the text of an earlier literal in the same part. Nothing is lost by that, since
      // a part with more than one literal is either a condition, whose texts are ignored, or makes
      // the function return false.
      parts.back().text = lit;
      ++parts.back().literals;
    } else if ((c == '?' || c == ':') && depth == 0 && !(c == ':' && i + 1 < arg.size() && arg[i + 1] == ':') &&
               !(c == ':' && i > 0 && arg[i - 1] == ':')) {
      // The mark goes to the part it ends, which is how conditions are told from values later.
      // Both colons of a `::` are kept out of this branch by looking at the neighbours, so
      // `Kind::a ? "x" : "y"` gives `ccccccc?`, `L:` and `L`, and is not torn apart at the scope
      // operator.
      parts.back().shape += c;
      // Opens the next part at once. After the last mark there is thus one more part, and if
      // nothing follows the mark its shape stays empty and the argument is refused.
      parts.emplace_back();
    } else if (c == '(' || c == '[' || c == '{') {
      // Marks within brackets belong to an inner expression. In `f(a ? 1 : 2) ? "x" : "y"` the
      // first '?' and ':' are met at depth 1 and become plain characters, so the condition is one
      // part, `cccccccc?`.
      ++depth;
      // The bracket leaves a trace in the shape as well. A bracketed text such as `("x")` becomes
      // `cLc` and is not taken as a lone text; a whole choice put in brackets isn't either,
      // because its marks are met at depth 1. Such calls need a row in the table.
      parts.back().shape += 'c';
    } else if (c == ')' || c == ']' || c == '}') {
      // Lowered before the next character is looked at, so a '?' straight after the closing
      // bracket is again at the outer level and splits.
      --depth;
      parts.back().shape += 'c';
    } else if (c != ' ' && c != '\n') {
      // Operators, names, digits and the colons of `::` all land here. Spaces and line breaks are
      // left out, so a choice laid out over several lines has the same shape as one written on a
      // single line. `"a" + b` becomes `Lcc`, which marks it as a name put together at run time.
      parts.back().shape += 'c';
    }
  }
  // Worked example: `a ? "x" : b == "y" ? "z" : "w"` has the shapes `c?`, `L:`, `cccL?`, `L:` and
  // `L`. The first and third are conditions, so the result is x, z and w, in source order, and y
  // is not taken for a picture name.
  for (const auto& p : parts) {
    // The test for an empty shape has to come first, as `back()` on an empty string is undefined.
    // An empty part isn't passed over here: it goes on to the check below and fails there.
    if (!p.shape.empty() && p.shape.back() == '?') continue;
    std::string v = p.shape;
    // A value followed by a colon carries that mark at its end, and the last value carries none.
    // Dropping the mark lets one comparison serve both.
    if (!v.empty() && v.back() == ':') v.pop_back();
    // A single value that can't be read spoils the whole argument. With `on ? "a" : name` the a
    // has already been put in `texts` when this returns false, so a caller must not use `texts`
    // after a false result.
    if (v != "L") return false;
    texts.push_back(p.text);
  }
  // The last part can't end in '?', since a splitting '?' opens a further part. It therefore
  // either failed the check above or added its text, and getting this far means that at least one
  // text was found.
  return !texts.empty();
}

// Adds nothing to the base fixture; it gives the test its own suite name. Any set-up the picture
// lookup relies on comes from `tk::UIKitTest`.
class PictureNamesTest : public tk::UIKitTest {};

// Works in three stages that must keep their order: read the sources, compare the built calls with
// the table and add its names, then look up every name gathered. Apart from the one `ASSERT` the
// checks don't stop the test, so one run reports all unlisted files, outdated rows and missing
// pictures together.
TEST_F(PictureNamesTest, EveryNameThePagesAskForHasAPicture) {
  // A macro that has to expand to the path of the source tree. The test reads the sources while it
  // runs, so the tree must be present on the machine that runs it and not just on the one that
  // built it.
  const fs::path root = TOLLIVANE_SOURCE_ROOT;
  // Both containers are sorted, so the failure text comes out in the same order on each run. An
  // entry is made only by inserting a file, so no name has an empty set, which the lookup at the
  // end depends on.
  std::map<std::string, std::set<std::string>> askedBy;  // name -> files
  // A file gets an entry only when its first built call is met, so being in the map means at least
  // one such call. The check for outdated rows rests on that.
  std::map<std::string, int> builtCalls;                 // file -> calls with a built name
  // Only these two folders are scanned; names asked for by sources elsewhere are not covered. If
  // one of them doesn't exist, the iterator's constructor throws, so a wrong root shows up as a
  // failed test and not as an empty scan.
  for (const char* top : {"app", "platform"}) {
    // Written with an explicit iterator because skipping a folder needs a call on the iterator
    // itself, which a range-based loop doesn't offer. A default-made iterator is the end mark.
    for (auto it = fs::recursive_directory_iterator(root / top); it != fs::recursive_directory_iterator(); ++it) {
      const std::string leaf = it->path().filename().string();
      // Leaves out folders with these names at any depth. This test lives in such a folder under
      // `app` and passes a variable to `imageNamed` itself, so without the skip it would report
      // its own source as an unlisted file.
      if (it->is_directory() && (leaf == "tests" || leaf == "bench" || leaf == "fuzz")) {
        // Has to be called before the iterator moves on: it cancels the descent that the next step
        // would make into this folder. The `continue` still runs that step, which then goes to the
        // folder's neighbour.
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      // Ordinary folders also arrive here and are passed over, but the iterator still goes down
      // into them on its next step. Sources with any other ending are not read, so a new kind of
      // source file would have to be added to this test.
      if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      // This form of the path is the key used from here on, both in `builtCalls` and against the
      // `file` of the table rows.
      const std::string rel = fs::relative(it->path(), root).string();
      // `rfind` with position 0 tests for a prefix. The dot at its end matters: it takes in
      // `platform/uikit/image.h` and an `image.cpp` beside it, but not other files whose names
      // merely begin with image. Without the skip, a declaration's parameter would be counted as a
      // name built at run time.
      if (rel.rfind("platform/uikit/image.", 0) == 0) continue;  // the call's own definition
      const std::string t = readText(it->path());
      // A plain text search, so a mention in a comment counts as well if a bracket follows it. The
      // search goes on one character after the last hit rather than after the argument, so a call
      // nested inside another call's argument is found on its own.
      for (size_t at = t.find("imageNamed"); at != std::string::npos; at = t.find("imageNamed", at + 1)) {
        // 10 is the length of `imageNamed`, so this is the first character after the word. A
        // longer identifier such as `imageNamedFor(` has a letter there and is turned away by the
        // check for the bracket.
        size_t open = at + 10;
        while (open < t.size() && t[open] == ' ') ++open;
        // The word without a bracket after it is not a call. The length is tested first, so a file
        // that ends right after the word is handled before any character is read.
        if (open >= t.size() || t[open] != '(') continue;
        // Made anew for each call, because `textsOf` adds to what is there and may leave some
        // texts behind when it returns false.
        std::vector<std::string> texts;
        // A call counts wholly one way or the other. `on ? "a" : "b"` adds two names, while `on ?
        // "a" : name` adds none and counts as one built call, so the table row must list a as well
        // as every value of the variable.
        if (textsOf(argumentAt(t, open), texts)) {
          for (const auto& n : texts) askedBy[n].insert(rel);
        } else {
          // Adds 1 per call, however many values the name can take. The first use for a file
          // creates the entry at 0.
          ++builtCalls[rel];
        }
      }
    }
  }
  // Guards against a scan that reads next to nothing and would then pass with little to check. It
  // has to stand before the table's names are added, since those alone are more than 250. Being an
  // `ASSERT`, it ends the test here, as the comparisons below would only report every row as
  // outdated.
  ASSERT_GT(askedBy.size(), 250u) << "the scan found too few names: is " << root << " the source tree?";
  // Points into `kBuilt`, which is constant and outlives the test, so the pointers stay valid.
  // There has to be a single row per file: a second one would replace the first here, and the
  // names of the first would go unchecked.
  std::map<std::string, const Built*> listed;
  for (const auto& b : kBuilt) listed[b.file] = &b;
  // Goes through the files the scan found, not through the rows, so a row's names are added only
  // if its file still has a built call.
  for (const auto& [file, calls] : builtCalls) {
    // Uses `find` and not `[]`, which would add a null row for a file that isn't listed and hide
    // the very case being looked for.
    auto it = listed.find(file);
    if (it == listed.end()) {
      // Records the failure without ending the test, so all unlisted files are named in one run.
      // The `continue` after it is needed, because there is no row to read the count and names
      // from.
      ADD_FAILURE() << file << " builds " << calls << " picture name(s) at run time: list their values here";
      continue;
    }
    // A differing count means that calls came or went since the row was written. It can't notice a
    // new value behind an existing call, for instance one more entry in a page's own table of
    // names; whoever adds that has to extend the row by hand.
    EXPECT_EQ(it->second->calls, calls) << file << ": a built picture name was added or taken away; list its values";
    // Done even when the count above differs, so the names already listed are still looked up in
    // that run.
    for (const auto& n : it->second->names) askedBy[n].insert(file);
  }
  // The opposite direction: a row whose file was removed, renamed or now passes plain texts only.
  // Such a row would otherwise stay unnoticed, as the loop above doesn't reach it and its names
  // are not looked up.
  for (const auto& b : kBuilt) EXPECT_TRUE(builtCalls.count(b.file)) << b.file << " builds no picture name any more";

  // Gathered first and compared as one list, so a failure prints every missing name at once
  // instead of one message per name.
  std::vector<std::string> missing;
  // One lookup per distinct name, however many files ask for it. The entry shows just the first
  // asking file in alphabetical order, as a place to start; other files may use the same name.
  for (const auto& [name, files] : askedBy)
    if (!UIImage::imageNamed(name)) missing.push_back(name + " (" + *files.begin() + ")");
  EXPECT_EQ(missing, std::vector<std::string>{}) << "names with no picture";
  // A check apart from the names gathered above: `tv::tablePictureErrors()` must return an empty
  // list. Comparing with an empty vector, rather than testing for emptiness, makes a failure print
  // the error texts themselves.
  EXPECT_EQ(tv::tablePictureErrors(), std::vector<std::string>{});
}

}  // namespace
