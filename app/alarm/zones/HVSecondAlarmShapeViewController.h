// The intrusion-area editor of relay cameras: the camera's picture with one area view per intrusion area over
// it, the area buttons (and an add button while a region slot is free), delete and hide, and the save that
// writes the channel's regions back with the lines passed through as the camera sent them.
//
// Selecting, hiding and taking the corners back cover every area, however many the camera reports.
//
// Threads: main thread (see SecondRegionScreen).
#pragma once

#include <memory>
#include <vector>

#include "app/alarm/zones/MoreShapeView.h"
#include "app/alarm/zones/QLKSecondRegion.h"
#include "app/alarm/zones/SecondRegionScreen.h"

class HVSecondAlarmShapeViewController : public SecondRegionScreen {
 public:
  static constexpr long kButtonTagBase = 100, kAreaTagBase = 200;
  static constexpr size_t kMinCorners = 3;

  HVSecondAlarmShapeViewController();

  std::vector<std::shared_ptr<QLKSecondShapeModel>> areaNumberMuArray;
  std::vector<std::shared_ptr<QLKSecondShapeModel>> firstAreaArray;
  bool isOut = false;
  double selectButtonY = 0, selectButtonSpacer = 0;

  void viewDidLoad() override;

  void creatSubView();
  void creatSelectButton() override;
  void creatAreaZoomView() override;
  void selectAreaButtonClick(const std::shared_ptr<UIButton>& sender);
  void addAreaButtonClick();
  void hideMethodOperation() override;
  void deleteButtonClick();
  void saveButton() override;
  void BackClick() override;

  // The area view and button of an index (nil when there is none).
  std::shared_ptr<MoreShapeView> areaView(size_t i);
  std::shared_ptr<UIButton> areaButton(size_t i);
  // Every record's corners replaced by its view's.
  void takeCornersBack();

 protected:
  void didRead() override;
  void takeViewsBack() override;
  size_t regionCount() const override;
  void eraseRegion(size_t index) override;
  void didSave() override;
  bool closesAfterSave() const override { return isOut; }

 private:
  // The first area with fewer than three corners (-1 when none); it raises the too-few-corners alert.
  long shortArea();
  void showShortAlert(long index);
  std::shared_ptr<UIButton> makeSquare(long position);
  std::vector<std::shared_ptr<UIButton>> buttons_;
  std::vector<std::shared_ptr<MoreShapeView>> views_;
};
