// The feedback page: a comment of at most 140 characters (UTF-16 units), a way to be contacted and a note that
// only staff see it; "send" checks them and posts the feedback with the account's registered contact, the
// phone's system and model, the network type, a region from the phone's position and the application version.
// An empty contact raises a pop-up that sends the user back to the field.
//
// Threads: main thread (the location, geocoder and web replies arrive there).
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/services/location.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/text_view.h"

class sendDelegate {
 public:
  virtual ~sendDelegate() = default;
  virtual void sendTucao(bool send) = 0;
};

class HVTucaoTipView : public UIView {
 public:
  static std::shared_ptr<HVTucaoTipView> initWithFrame(CGRect frame);
  explicit HVTucaoTipView(CGRect frame) : UIView(frame) { setClassName("HVTucaoTipView"); }
  std::weak_ptr<sendDelegate> delegate;
  std::shared_ptr<UIView> shadowView, tipBackView;
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UIButton> button;
  void btnClick(const std::shared_ptr<UIButton>& sender);

 private:
  void build();
};

class HVTucaoViewController : public BaseTableViewController,
                              public UITextViewDelegate,
                              public UITextFieldDelegate,
                              public sendDelegate,
                              public CLLocationManagerDelegate {
 public:
  static constexpr unsigned long kLimit = 140;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void locatemap();
  void setNavigationBar();
  void showUI();
  void submitAdvice();
  void sendTucao();
  void sendTucao(bool send) override;
  static std::string LookDeviceName();
  static std::string LookCarrier();
  static std::string getUserInfo(const std::string& text);
  // The feedback-group tip: built on demand, not shown by the page.
  void creatTipView();
  void longPressToDo(UILongPressGestureRecognizer& gesture);
  bool joinGroup(const std::string& group);
  // The first `units` UTF-16 units of a text, whole characters only.
  static std::string prefixUnits(const std::string& text, unsigned long units);

  // UITextViewDelegate
  void textViewDidChange(UITextView& textView) override;
  bool textViewShouldChangeTextInRangeReplacementText(UITextView& textView, NSRange range,
                                                      const std::string& text) override;
  // UITextFieldDelegate
  bool textFieldShouldReturn(UITextField& field) override;
  void textFieldDidEndEditing(UITextField&) override {}
  // CLLocationManagerDelegate
  void locationManagerDidUpdateToLocation(CLLocationManager& manager, const CLLocation& location,
                                          const CLLocation& from) override;
  void locationManagerDidFailWithError(CLLocationManager&, const std::string&) override {}

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  std::shared_ptr<UILabel> numLable;
  std::shared_ptr<CLLocationManager> locationManger;
  std::string currentCity;
  std::shared_ptr<UITextView> textView;
  std::shared_ptr<UILabel> placeHolder;
  std::shared_ptr<UITextField> textfield;
  std::shared_ptr<HVTucaoTipView> tipView;
  std::shared_ptr<UIButton> sendButton;
  std::shared_ptr<UILabel> groupTip;
  std::shared_ptr<CLGeocoder> geocoder;
  // Whether the keyboard is still composing text (marked text); the platform composes none.
  bool composing = false;

 private:
  std::shared_ptr<HVTucaoViewController> me();
};
