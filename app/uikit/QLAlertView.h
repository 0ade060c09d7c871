// The application's own modal alert: a dimmed full-screen layer with a white card (or, for choice lists, a
// bottom sheet) holding a title, a message or one of several kinds of content, and one or two buttons. The
// `style` (0 to 15) chooses what is built; everything is built by the initialiser, showing only adds the
// finished view to the key window. Cancel hides the alert and then reports index 0; the other button
// reports index 1 and leaves hiding to the delegate. Main thread only.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/picker.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/value_controls.h"

class QLAlertView;

// Held weakly by the alert; every method is optional.
class QLAlertViewDelegate {
 public:
  virtual ~QLAlertViewDelegate() = default;
  // `time`: the wheel's date as text for the wheel styles' other button, else empty (nil).
  virtual void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText,
                                             int selectIndex, const std::string& time, int value) {
    (void)alert, (void)index, (void)editText, (void)selectIndex, (void)time, (void)value;
  }
  virtual void dissMiss() {}
  virtual void show() {}
};

// The alert's rounded button: 0 and 2 outlined, 1 filled, other styles only rounded.
class QLAlertButton : public UIButton {
 public:
  QLAlertButton();
  long buttonStyle() const { return buttonStyle_; }
  void setButtonStyle(long style);
  void setUpDefault();
  std::shared_ptr<UIColor> positiveColor, negativeColor;

 private:
  long buttonStyle_ = 0;
};

class QLAlertView : public UIView,
                    public UITextFieldDelegate,
                    public UITableViewDataSource,
                    public UITableViewDelegate,
                    public UIPickerViewDataSource,
                    public UIPickerViewDelegate {
 public:
  static constexpr const char* kHideNotification = "QLAlertViewHideNotification";

  // Everything the designated initialiser takes; a nil text is an empty one.
  struct Content {
    long style = 0;
    std::shared_ptr<UIView> custom;
    std::string title, message, placeHolder, userPlaceHolder, pwdPlaceHolder;
    Json::Value alarmDict;
    std::vector<std::string> tableViewArr;
    int tableViewIndex = 0;
    std::optional<NSDate> date;
    float value = 0, total = 0;
    std::weak_ptr<QLAlertViewDelegate> delegate;
    std::string cancelTitle, otherTitle;  // empty: no such button
    // A short list that only marks on a tap and answers by its buttons (see initWithChoiceList).
    bool confirmsChoice = false;
  };

  static std::shared_ptr<QLAlertView> initWithStyle(const Content& content);
  // The sound-name form of style 1: the field starts with `contentString` and takes any text.
  static std::shared_ptr<QLAlertView> initSoundWithStyle(Content content, const std::string& contentString);
  // The door-bell slider (style 12 going down to 0).
  static std::shared_ptr<QLAlertView> initBellWithStyle(Content content);

  using Delegate = std::weak_ptr<QLAlertViewDelegate>;
  static std::shared_ptr<QLAlertView> initWithTitle(const std::string& title, const std::string& message, Delegate d,
                                                    const std::string& cancelTitle, const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithEdit(const std::string& title, const std::string& placeHolder, Delegate d,
                                                   const std::string& cancelTitle, const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initSoundWithEdit(const std::string& title, const std::string& placeHolder,
                                                        Delegate d, const std::string& cancelTitle,
                                                        const std::string& otherTitle,
                                                        const std::string& contentString);
  static std::shared_ptr<QLAlertView> initWithErrorTitle(const std::string& title, const std::string& message,
                                                         Delegate d, const std::string& cancelTitle,
                                                         const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithCustomStyle(long style, const std::string& title,
                                                          const std::shared_ptr<UIView>& custom, Delegate d,
                                                          const std::string& cancelTitle,
                                                          const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithLoginAndPassword(const std::string& title, const std::string& message,
                                                               const std::string& userPlaceHolder,
                                                               const std::string& pwdPlaceHolder, Delegate d,
                                                               const std::string& cancelTitle,
                                                               const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithAlarm(const std::string& title, const std::string& message,
                                                    const Json::Value& alarmDict, Delegate d,
                                                    const std::string& cancelTitle, const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithUpdate(const std::string& title, const std::string& message, Delegate d,
                                                     const std::string& cancelTitle, const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithTableView(const std::string& title, const std::string& message,
                                                        Delegate d, const std::vector<std::string>& tableViewArr,
                                                        int tableViewIndex, const std::string& cancelTitle,
                                                        const std::string& otherTitle);
  // The short list of a setting that must be confirmed: the sheet keeps its bar with the title between cancel
  // and the other button, a tap on an item only moves the mark, and the other button reports the marked item.
  // Longer lists are the wheel of initWithTableView.
  static std::shared_ptr<QLAlertView> initWithChoiceList(const std::string& title, Delegate d,
                                                         const std::vector<std::string>& tableViewArr,
                                                         int tableViewIndex, const std::string& cancelTitle,
                                                         const std::string& otherTitle);
  // `pickerType` 0: date and time (style 11); any other: hours and minutes (style 10).
  static std::shared_ptr<QLAlertView> initWithTimePicker(const std::string& title, int pickerType,
                                                         const std::string& message, std::optional<NSDate> date,
                                                         Delegate d, const std::string& cancelTitle,
                                                         const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithSlider(const std::string& title, const std::string& message, float value,
                                                     Delegate d, const std::string& cancelTitle,
                                                     const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithBellSlider(const std::string& title, const std::string& message,
                                                         float value, Delegate d, const std::string& cancelTitle,
                                                         const std::string& otherTitle);
  static std::shared_ptr<QLAlertView> initWithProgress(const std::string& title, const std::string& message,
                                                       float value, float total, Delegate d,
                                                       const std::string& cancelTitle, const std::string& otherTitle);
  // `style` YES: the card without the header picture (style 15); NO: style 14.
  static std::shared_ptr<QLAlertView> initWithVideoCard(const std::string& title, const std::shared_ptr<UIView>& custom,
                                                        bool style, Delegate d, const std::string& cancelTitle,
                                                        const std::string& otherTitle);

  ~QLAlertView() override;

  // --- Showing ---------------------------------------------------------------------------------------
  void show();
  void hide();
  bool isOnShowing() const { return isOnShowing_; }
  // The screen stops turning until this alert hides: its card is laid out for the window as it lies when shown,
  // and a turn under it would leave the card cut at the window's edge.
  void holdOrientationWhileShown();
  std::string buttonTitleAtIndex(long index) const;
  void changeAlertInterFaceOrientation();

  // --- What callers set and read -------------------------------------------------------------------
  long style() const { return style_; }
  std::weak_ptr<QLAlertViewDelegate> delegate;
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::string& message() const { return message_; }
  void setMessage(const std::string& message);
  const Json::Value& alarmDict() const { return alarmDict_; }
  const std::vector<std::string>& tableViewArr() const { return tableViewArr_; }
  int tableViewIndex() const { return tableViewIndex_; }
  std::optional<NSDate> date() const { return date_; }
  int value() const { return value_; }
  void setValue(int value);
  int total() const { return total_; }
  void setTotal(int total) { total_ = total; }
  bool logout() const { return logout_; }
  void setLogout(bool logout);
  bool withOutAnimation = false;
  bool isReminder() const { return isReminder_; }
  void setIsReminder(bool reminder);
  bool hiddenSelectBtn() const { return hiddenSelectBtn_; }
  void setHiddenSelectBtn(bool hidden);
  bool isPercentageSlider() const { return isPercentageSlider_; }
  void setIsPercentageSlider(bool percentage);
  bool userEditEnable() const { return userEditEnable_; }
  void setUserEditEnable(bool enable);
  std::vector<std::shared_ptr<UIImage>> tableViewImageArr;
  std::shared_ptr<UIColor> titleColor, msgColor;
  std::string editText() const;
  void setEditText(const std::string& text);
  std::string userName() const;
  void setUserName(const std::string& text);
  std::string password() const;
  void setPassword(const std::string& text);
  bool checkBtnSelected() const { return checkBtnSelected_; }
  long cancelButtonIndex() const { return cancelButtonIndex_; }
  bool isBellVoice() const { return isBellVoice_; }
  bool isCloudAlarm() const { return isCloudAlarm_; }
  bool isTableViewImage() const { return isTableViewImage_; }
  bool confirmsChoice() const { return confirmsChoice_; }

  // --- Views (for the screens' and tests' look-ups) --------------------------------------------------
  double contentWidth = 0, contentHeight = 0, titleImgHeight = 0, paddingTop = 0, titleHeight = 0, messageHeight = 0,
         editHeight = 0, customHeight = 0, customViewHeight = 0;
  std::shared_ptr<UIView> backgroundView, contentView, contentBg, customView, bottomView;
  std::shared_ptr<UIImageView> titleImgNormal, titleImgCry, alarmImageView, alarmCloudImageView;
  std::shared_ptr<UILabel> titleLable, messageLable, sliderLable, tipLabel;
  std::shared_ptr<UIButton> buttonCancel, buttonOther, checkBtn, checkBgBtn;
  std::shared_ptr<UITextField> editTextField, userTextField, pwdTextField;
  std::shared_ptr<UIButton> eyeButton;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UIPickerView> pickView;
  std::shared_ptr<UIDatePicker> timePicker;
  std::shared_ptr<UISlider> slider;
  std::shared_ptr<UIProgressView> progressView;
  std::shared_ptr<UIView> customViewSide;

  // The alarm text of an alarm record: the translated "DEMOHOME_alarm_message" filled with its date and type.
  static std::string getAlarmMessage(const Json::Value& alarmDict);
  // The translation key of an alarm type code.
  static std::string alarmTypeKey(const std::string& code);
  // UTF-16 units, those above 127 counting twice.
  static long textLength(const std::string& text);

  // --- Actions ---------------------------------------------------------------------------------------
  void buttonClick(const std::shared_ptr<UIButton>& sender);
  void cellBgBtnClick(long row);
  void sliderChanged();
  void showPwdClick();
  void checkBtnClick();

  // --- Delegate roles --------------------------------------------------------------------------------
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  bool textFieldShouldReturn(UITextField& field) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  long numberOfComponentsInPickerView(UIPickerView& picker) override;
  long pickerViewNumberOfRowsInComponent(UIPickerView& picker, long component) override;
  double pickerViewRowHeightForComponent(UIPickerView& picker, long component) override;
  double pickerViewWidthForComponent(UIPickerView& picker, long component) override;
  std::shared_ptr<UIView> pickerViewViewForRowForComponentReusingView(
      UIPickerView& picker, long row, long component, const std::shared_ptr<UIView>& reusingView) override;
  void pickerViewDidSelectRowInComponent(UIPickerView& picker, long row, long component) override;

  QLAlertView();

 private:
  enum class Variant { Plain, Sound, Bell };
  static std::shared_ptr<QLAlertView> make(const Content& content, Variant variant, const std::string& contentString);
  void registerObservers();
  void unregisterObservers();
  void keyboardWillShow();
  void keyboardWillHide();
  void computeSizes(const Content& content);
  void buildFrame();
  void buildTextFields();
  void buildListContent();
  void buildWheelContent();
  void buildSliderContent();
  void buildProgressContent();
  void buildAlarmContent();
  void buildUpdateContent();
  void setUpView(const std::string& cancelTitle, const std::string& otherTitle);
  void placeSliderLabel();
  void loginTick();
  void stopCountdown();
  void report(long index, int selectIndex, const std::string& time, int value);
  double measure(const std::string& text, double fontSize, double width) const;
  std::shared_ptr<NSAttributedString> spacedMessage(NSLineBreakMode mode) const;
  bool notched() const;

  long style_ = 0;
  std::string title_, message_;
  Json::Value alarmDict_;
  std::vector<std::string> tableViewArr_;
  int tableViewIndex_ = 0;
  std::optional<NSDate> date_;
  int value_ = 0, total_ = 0;
  bool logout_ = false, isReminder_ = false, hiddenSelectBtn_ = false, isPercentageSlider_ = false;
  bool userEditEnable_ = false, checkBtnSelected_ = false;
  long cancelButtonIndex_ = -1;
  bool isOnShowing_ = false, isBellVoice_ = false, isCloudAlarm_ = false, isTableViewImage_ = false;
  bool confirmsChoice_ = false;  // a short list answered by the bar's buttons, not by a tap on an item
  bool isHasContent_ = false, keyboardIsVisible_ = false, hasAddObservers_ = false;
  // Device-orientation notifications this alert stopped, while the keyboard was up or for the whole showing
  // (holdsOrientation_); given back when the keyboard goes down (unless held) or the alert hides.
  int orientationPauses_ = 0;
  bool holdsOrientation_ = false;
  void pauseOrientationNotifications();
  void resumeOrientationNotifications();
  std::weak_ptr<UIView> alertWindow_;
  int loginTime_ = 0;
  std::shared_ptr<NSTimer> loginTimer_;
  uint64_t showCycle_ = 0;  // a hide's removal is skipped when the alert was shown again meanwhile
};
