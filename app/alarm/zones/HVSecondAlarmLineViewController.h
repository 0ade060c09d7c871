// The trip-wire editor of relay cameras: the camera's picture with one line view per line over it, a tab per
// line (and an add button while a region slot is free), the three crossing directions, delete and hide, and the
// save that writes the channel's regions back with the areas and other regions passed through as the camera
// sent them. A line needs a direction before another is added or the lines are saved.
//
// Selecting and hiding cover every line, however many the camera reports.
//
// Threads: main thread (see SecondRegionScreen).
#pragma once

#include <memory>
#include <vector>

#include "app/alarm/zones/AlarmLineView.h"
#include "app/alarm/zones/QLKSecondRegion.h"
#include "app/alarm/zones/SecondRegionScreen.h"

class HVSecondAlarmLineViewController : public SecondRegionScreen {
 public:
  static constexpr long kTabTagBase = 100, kLineTagBase = 200, kDirectionTagBase = 2000;

  HVSecondAlarmLineViewController();

  std::vector<std::shared_ptr<QLKSecondLineModel>> areaNumberMuArray;
  // The lines as read, for the unsaved-changes check (made by the first successful read).
  std::vector<std::shared_ptr<QLKSecondLineModel>> firstAreaArray;
  std::shared_ptr<UIView> borthView, slipView;
  std::vector<std::shared_ptr<UIButton>> directionButtons;

  void viewDidLoad() override;

  void rightBarItem();
  void creatSubView();
  void creatSelectButton() override;
  void creatAreaZoomView() override;
  void selectAreaButtonClick(const std::shared_ptr<UIButton>& sender);
  void addAreaButtonClick();
  void orientationButtonClick(const std::shared_ptr<UIButton>& sender);
  void hideMethodOperation() override;
  void deleteButtonClick();
  void saveButton() override;
  void BackClick() override;

  std::shared_ptr<AlarmLineView> lineView(size_t i);
  std::shared_ptr<UIButton> tab(size_t i);
  std::shared_ptr<UIButton> addButton() const { return addButton_; }
  // Every record's ends replaced by its view's (a drag moves only the view).
  void copyBack();

 protected:
  void didRead() override;
  void takeViewsBack() override;
  size_t regionCount() const override;
  void eraseRegion(size_t index) override;
  void didSave() override {}

 private:
  // The first line without a direction (-1 when all have one); it raises the direction alert.
  long undirected();
  void showDirectionAlert(long index);
  void colourDirections();
  void slideBarUnder(const std::shared_ptr<UIButton>& tab);
  double tabWidth() const;
  std::vector<std::shared_ptr<UIButton>> tabs_;
  std::shared_ptr<UIButton> addButton_;
  std::vector<std::shared_ptr<AlarmLineView>> views_;
};
