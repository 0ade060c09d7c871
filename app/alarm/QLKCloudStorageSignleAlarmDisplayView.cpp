#include "app/alarm/QLKCloudStorageSignleAlarmDisplayView.h"

#include "app/uikit/AlarmLayout.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {

std::string field(const Json::Value& d, const char* key) {
  const Json::Value& v = safe::objectForKey(d, key);
  return v.isString() ? safe::text(v).value_or("") : std::string();
}

// The path after the host: the text after the first ".com" and the character that follows it.
void keepPathAfterHost(std::string& url) {
  const auto at = url.find(".com");
  if (at == std::string::npos) return;
  url = at + 5 <= url.size() ? url.substr(at + 5) : std::string();
}

bool webAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

QLKCloudStorageSignleAlarmDisplayView::QLKCloudStorageSignleAlarmDisplayView(CGRect frame) : UIView(frame) {
  setClassName("QLKCloudStorageSignleAlarmDisplayView");
}

std::shared_ptr<QLKCloudStorageSignleAlarmDisplayView> QLKCloudStorageSignleAlarmDisplayView::self() {
  return std::static_pointer_cast<QLKCloudStorageSignleAlarmDisplayView>(shared_from_this());
}

void QLKCloudStorageSignleAlarmDisplayView::afterSeconds(double seconds,
                                                         void (QLKCloudStorageSignleAlarmDisplayView::*step)()) {
  std::weak_ptr<QLKCloudStorageSignleAlarmDisplayView> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(seconds * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak, step] {
                   if (auto s = weak.lock()) ((*s).*step)();
                 });
}

std::shared_ptr<UIButton> QLKCloudStorageSignleAlarmDisplayView::watchButton() const {
  return card_ ? std::dynamic_pointer_cast<UIButton>(card_->viewWithTag(kWatchButtonTag)) : nullptr;
}

double QLKCloudStorageSignleAlarmDisplayView::getTimeInterval() const {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  const auto zone = NSTimeZone::localTimeZone();
  f.setTimeZone(zone);
  const NSDate now;
  const auto alarm = tAlarmModel ? f.dateFromString(tAlarmModel->atss) : std::nullopt;
  if (!alarm) return now.timeIntervalSince1970();  // an unread time counts as long past
  const double nowLocal = now.timeIntervalSince1970() + double(zone->secondsFromGMTForDate(now));
  const double alarmLocal = alarm->timeIntervalSince1970() + double(zone->secondsFromGMTForDate(*alarm));
  return nowLocal - alarmLocal;
}

void QLKCloudStorageSignleAlarmDisplayView::initView() {
  if (!tAlarmModel) tAlarmModel = std::make_shared<HVAlarmModel>();
  auto me = self();
  auto background = std::make_shared<UIControl>(bounds());
  background->setBackgroundColor(UIColor::clearColor());
  background->setAccessibilityIdentifier("ClickbackGroud");
  background->addTarget(me, &QLKCloudStorageSignleAlarmDisplayView::ClickbackGroud, UIControlEventTouchUpInside);
  addSubview(background);

  auto bg = UIImage::imageNamed("alarmBG.png");
  const CGSize cardSize = bg ? bg->size() : CGSizeMake(270, 275);
  card_ = std::make_shared<UIImageView>(bg);
  card_->setFrame(CGRectMake((bounds().size.width - cardSize.width) / 2, 120, cardSize.width, cardSize.height));
  card_->setUserInteractionEnabled(true);

  auto picture = UIImage::imageNamed("alarmDefault.png");
  const CGSize pictureSize = picture ? picture->size() : CGSizeMake(240, 160);
  imageView = std::make_shared<UIImageView>(picture);
  imageView->setFrame(CGRectMake((cardSize.width - pictureSize.width) / 2, 15, pictureSize.width, pictureSize.height));
  card_->addSubview(imageView);
  bool localPicture = false;
  if (!tAlarmModel->cloudSavePicUrl.empty()) {
    auto local = tAlarmModel->strAlarmLocalPicURL.empty()
                     ? nullptr
                     : UIImage::imageWithContentsOfFile(tAlarmModel->strAlarmLocalPicURL);
    if (local) {
      imageView->setImage(local);
      localPicture = true;
    } else {
      downCloudPic();
    }
  }

  const CGRect p = imageView->frame();
  auto time = std::make_shared<UILabel>(CGRectMake(p.origin.x, CGRectGetMaxY(p) + 10, cardSize.width, 20));
  time->setBackgroundColor(UIColor::clearColor());
  time->setFont(UIFont::systemFontOfSize(14));
  time->setTextColor(alarms::rgb(57, 57, 57));
  time->setTextAlignment(NSTextAlignmentLeft);
  time->setText(tAlarmModel->atss);
  card_->addSubview(time);

  auto hover = UIImage::imageNamed("alarmBtnHover.png");
  const CGSize buttonSize = hover ? hover->size() : CGSizeMake(200, 40);
  auto watch = UIButton::buttonWithType(UIButtonTypeCustom);
  watch->setFrame(CGRectMake((cardSize.width - buttonSize.width) / 2, CGRectGetMaxY(time->frame()) + 5,
                             buttonSize.width, buttonSize.height));
  watch->setBackgroundImage(hover, UIControlStateNormal);
  watch->setTag(kWatchButtonTag);
  watch->setAccessibilityIdentifier("watchButton");
  watch->addTarget(me, &QLKCloudStorageSignleAlarmDisplayView::clickedToGetCloudStroragePlayView,
                   UIControlEventTouchUpInside);
  card_->addSubview(watch);
  const double x = getTimeInterval();
  if (!localPicture && x >= 0 && x < 10) {
    // The clip is still being uploaded.
    watch->setBackgroundImage(UIImage::imageNamed("alarmBtnNormal.png"), UIControlStateNormal);
    watch->setTitle(alarms::text("home_upload_Alarm_video"), UIControlStateNormal);
    watch->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    watch->setEnabled(false);
    afterSeconds(10 - x, &QLKCloudStorageSignleAlarmDisplayView::changeBtnStatus);
  } else {
    changeBtnStatus();
  }
  addSubview(card_);
}

void QLKCloudStorageSignleAlarmDisplayView::changeBtnStatus() {
  auto b = watchButton();
  if (!b) return;
  b->setTitle(alarms::text("home_alarm_watch_video"), UIControlStateNormal);
  b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  b->setBackgroundImage(UIImage::imageNamed("alarmBtnHover.png"), UIControlStateNormal);
  b->setEnabled(true);
}

void QLKCloudStorageSignleAlarmDisplayView::ReloadImageView(const std::shared_ptr<HVAlarmModel>& alarm) {
  if (!alarm || alarm->strAlarmLocalPicURL.empty() || !imageView) return;
  if (auto img = UIImage::imageWithContentsOfFile(alarm->strAlarmLocalPicURL)) imageView->setImage(img);
}

void QLKCloudStorageSignleAlarmDisplayView::dealWithCLoudAlarmInShowView(HVAlarmModel& a, const Json::Value& d) {
  a.strcshost = field(d, "cshost");
  a.strcsid = field(d, "csid");
  a.strcskey = field(d, "cskey");
  a.strsspace = field(d, "csspace");
  keepPathAfterHost(a.strAlarmLocalPicURL);
  keepPathAfterHost(a.strAlarmLocalVideoUrl);
  a.cloudSavePicUrl = QLKSystemUtility::getCloudDeviceInfoWithCshost(a.strcshost, a.strcsid, a.strcskey, a.strsspace,
                                                                     a.strAlarmLocalPicURL);
  a.cloudSaveVideoUrl = QLKSystemUtility::getCloudDeviceInfoWithCshost(a.strcshost, a.strcsid, a.strcskey, a.strsspace,
                                                                       a.strAlarmLocalVideoUrl);
}

void QLKCloudStorageSignleAlarmDisplayView::downCloudPic() {
  const double x = getTimeInterval();
  std::weak_ptr<QLKCloudStorageSignleAlarmDisplayView> weak = self();
  auto failed = [weak, x] {
    auto s = weak.lock();
    if (!s) return;
    if (++s->countPicNum == 1) {
      if (10 - x > 0)
        s->afterSeconds(10 - x, &QLKCloudStorageSignleAlarmDisplayView::changeBtnStatus);
      else
        s->changeBtnStatus();
    }
  };
  // Only a web address is fetched.
  if (!webAddress(tAlarmModel->cloudSavePicUrl)) {
    dispatch_async(dispatch_get_main_queue(), failed);
    return;
  }
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      NSURLRequest::requestWithURL(tAlarmModel->cloudSavePicUrl, 10),
      [weak, x, failed](const std::vector<uint8_t>& bytes, const std::shared_ptr<NSHTTPURLResponse>& response,
                        const std::shared_ptr<NSError>& error) {
        const bool ok = !error && response && response->statusCode >= 200 && response->statusCode <= 299;
        dispatch_async(dispatch_get_main_queue(), [weak, x, failed, ok, bytes] {
          auto s = weak.lock();
          if (!s) return;
          if (!ok) {
            failed();
            return;
          }
          if (auto img = UIImage::imageWithData(bytes); img && s->imageView) s->imageView->setImage(img);
          if (x > 10)
            s->changeBtnStatus();
          else
            s->afterSeconds(10 - x, &QLKCloudStorageSignleAlarmDisplayView::changeBtnStatus);
        });
      });
  task->resume();
}

void QLKCloudStorageSignleAlarmDisplayView::clickedToGetCloudStroragePlayView() {
  const std::string& clip = tAlarmModel->strAlarmLocalVideoUrl;
  const auto dot = clip.rfind('.');
  if ((dot == std::string::npos ? clip : clip.substr(dot + 1)) == "mp4") {
    // An MP4 clip is not played here (its download is not started).
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [] { dispatch_async(dispatch_get_main_queue(), [] {}); });
    return;
  }
  PlayCloudStrorageVideo();
}

void QLKCloudStorageSignleAlarmDisplayView::PlayCloudStrorageVideo() {
  auto owner = palyVideoDelegate.lock();
  if (!owner) return;
  // Only an owner that takes the clip (one that overrides the hand-over) closes the pop-up.
  owner->playsClips_ = true;
  owner->QLKCloudStroragePlayVideoCallBack(tAlarmModel);
  if (owner->playsClips_) removeWithAnimation();
}

void QLKCloudStorageSignleAlarmDisplayView::downPlayViewWithFlow() {
  std::weak_ptr<QLKCloudStorageSignleAlarmDisplayView> weak = self();
  if (!webAddress(tAlarmModel->cloudSaveVideoUrl)) {
    ++countVideoNum;
    return;
  }
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      NSURLRequest::requestWithURL(tAlarmModel->cloudSaveVideoUrl, 10),
      [weak](const std::vector<uint8_t>&, const std::shared_ptr<NSHTTPURLResponse>& response,
             const std::shared_ptr<NSError>& error) {
        const bool ok = !error && response && response->statusCode >= 200 && response->statusCode <= 299;
        dispatch_async(dispatch_get_main_queue(), [weak, ok] {
          auto s = weak.lock();
          if (!s) return;
          if (ok)
            s->PlayCloudStrorageVideo();
          else
            ++s->countVideoNum;
        });
      });
  task->resume();
}

void QLKCloudStorageSignleAlarmDisplayView::ClickbackGroud() { removeWithAnimation(); }

void QLKCloudStorageSignleAlarmDisplayView::removeWithAnimation() {
  auto scale = CABasicAnimation::animationWithKeyPath("transform.scale");
  scale->fromValue = 1.0;
  scale->toValue = 0.0;
  scale->duration = 0.5;
  scale->beginTime = 0.5;
  auto group = std::make_shared<CAAnimationGroup>();
  group->animations = {scale};
  group->duration = 1.0;
  group->removedOnCompletion = false;
  group->fillMode = kCAFillModeForwards;
  group->delegate = std::weak_ptr<CAAnimationDelegate>(self());
  layer()->addAnimation(group, "remove");
}

void QLKCloudStorageSignleAlarmDisplayView::animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) {
  if (!finished) return;
  auto keep = self();
  if (auto owner = palyVideoDelegate.lock()) owner->qlkCloudStrorageSingleAlarmClickBackGroundCallBack();
  removeFromSuperview();
}
