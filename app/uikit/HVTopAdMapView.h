// The advert views: the home screen's banner scroller (a paging strip of three picture slots, the current
// banner in the middle and its neighbours peeking in at 80 % height, turning every 5 seconds and wrapping at
// both ends), the full-window promotional pop-up with its numbers in bold, and the process-wide advert display
// type.
//
// The scroller's timer holds it weakly: it turns the strip only while the scroller is in a window and ends
// with the scroller.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class HVTopAdMapView;

class HVTopAdMapViewDelegate {
 public:
  virtual ~HVTopAdMapViewDelegate() = default;
  virtual void hVTopAdMapViewDidSelectItemAtIndex(HVTopAdMapView& view, int index) { (void)view, (void)index; }
  virtual void hVTopAdMapViewDidScrollToIndex(HVTopAdMapView& view, int index) { (void)view, (void)index; }
};

class HVTopAdMapView : public UIView, public UIScrollViewDelegate {
 public:
  // An element of the picture list: an address ("http..."), "tupian" (the native advert), a resource name or a
  // file path, or a picture.
  using Element = std::variant<std::string, std::shared_ptr<UIImage>>;
  using ImageArray = std::vector<Element>;
  static constexpr double kTurnSeconds = 5;

  // The list is kept as given (the same array), so the creator may change it later.
  static std::shared_ptr<HVTopAdMapView> initWithFrame(CGRect frame, std::shared_ptr<ImageArray> images);
  static std::shared_ptr<HVTopAdMapView> initWithFrame(CGRect frame, const Json::Value& images);
  explicit HVTopAdMapView(CGRect frame) : UIView(frame) { setClassName("HVTopAdMapView"); }
  ~HVTopAdMapView() override;

  void setIndex(int index);
  int index() const { return _index; }
  std::shared_ptr<UIView> unifiedNativeAdView() const { return _unifiedNativeAdView; }
  void setUnifiedNativeAdView(const std::shared_ptr<UIView>& view) { _unifiedNativeAdView = view; }
  std::weak_ptr<HVTopAdMapViewDelegate> delegate;

  void btnClick();
  void autoScroll();
  void setImageWithImageView(const std::shared_ptr<UIImageView>& slot, const std::shared_ptr<ImageArray>& list,
                             int index);
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;
  std::shared_ptr<UIView> hitTest(CGPoint point) override;

  std::shared_ptr<ImageArray> imageArray;
  std::shared_ptr<UIScrollView> scrollView;
  std::shared_ptr<UIImageView> leftImv, middleImv, rightImv;
  std::shared_ptr<UIButton> tapButton;
  std::shared_ptr<NSTimer> timer;

 private:
  void build();
  void pageChanged(UIScrollView& scrollView);
  void restSizes();
  int _index = 0;
  std::shared_ptr<UIView> _unifiedNativeAdView;
  bool shown_ = false;  // has been in a window
};

class HVADView : public UIView {
 public:
  static std::shared_ptr<HVADView> initWithFrame(CGRect frame);
  explicit HVADView(CGRect frame) : UIView(frame) { setClassName("HVADView"); }
  Json::Value ADAlarmModel;
  Json::Value alarmDict;
  std::shared_ptr<UIView> shadowView, tipBackView;
  std::shared_ptr<UILabel> detailLabel, titleLabel;
  std::shared_ptr<UIImageView> tipView;
  std::shared_ptr<UIButton> opeartionBtn, closeBtn;
  std::shared_ptr<UIImageView> tipViewUp, tipViewDown;
  void updateTipShow(const std::string& title, int type, const std::string& btnTitle, const std::string& detail);
  void btnClick() {}
  // The detail with each number's first occurrence in bold (UTF-16 ranges).
  static std::shared_ptr<NSMutableAttributedString> boldNumbers(const std::string& detail);

 private:
  void build();
};

class HVADViewModel {
 public:
  static HVADViewModel& sharedInstance();
  int showADType = 0;

 private:
  HVADViewModel() = default;
};
