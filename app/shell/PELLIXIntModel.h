// The edition switches: one process-wide object whose BOOLs the launch sets before any screen exists.
// Every switch reads NO until then; nothing stores them.
#pragma once

class PELLIXIntModel {
 public:
  static PELLIXIntModel& sharedInstance();
  PELLIXIntModel(const PELLIXIntModel&) = delete;
  PELLIXIntModel& operator=(const PELLIXIntModel&) = delete;

  bool international() const { return international_; }
  void setInternational(bool v) { international_ = v; }
  bool showWebSite() const { return showWebSite_; }
  void setShowWebSite(bool v) { showWebSite_ = v; }
  bool showService() const { return showService_; }
  void setShowService(bool v) { showService_ = v; }
  bool showFeedback() const { return showFeedback_; }
  void setShowFeedback(bool v) { showFeedback_ = v; }
  bool showCloud() const { return showCloud_; }
  void setShowCloud(bool v) { showCloud_ = v; }
  bool showAllDevice() const { return showAllDevice_; }
  void setShowAllDevice(bool v) { showAllDevice_ = v; }
  bool showStore() const { return showStore_; }
  void setShowStore(bool v) { showStore_ = v; }
  bool showAdScroll() const { return showAdScroll_; }
  void setShowAdScroll(bool v) { showAdScroll_ = v; }
  bool showScreenAdvertising() const { return showScreenAdvertising_; }
  void setShowScreenAdvertising(bool v) { showScreenAdvertising_ = v; }

 private:
  PELLIXIntModel() = default;
  bool international_ = false;
  bool showWebSite_ = false;
  bool showService_ = false;
  bool showFeedback_ = false;
  bool showCloud_ = false;
  bool showAllDevice_ = false;
  bool showStore_ = false;
  bool showAdScroll_ = false;
  bool showScreenAdvertising_ = false;
};
