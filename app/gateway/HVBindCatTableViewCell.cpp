/*
 * Draws one row of the binding list and rebuilds its content on each call to initContentCells, so
 * a reused cell carries nothing over from its last row. The cell type decides what stands at the
 * right edge and whether the row takes touches. A tap on the unbind button goes through
 * unbindClick to the delegate.
 */
#include "app/gateway/HVBindCatTableViewCell.h"

#include "app/gateway/GatewayUi.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

using namespace gateway;

HVBindCatTableViewCell::HVBindCatTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setClassName("HVBindCatTableViewCell");
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

void HVBindCatTableViewCell::initContentCells(const std::string& text, double width, double height, int cellType) {
  auto content = contentView();
  // Walks a copy of the list, because removing a view from its parent changes the list itself.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const double m = unit() * 40;
  label = std::make_shared<UILabel>(CGRectMake(m, (height - 22) / 2, width / 2, 22));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextColor(rgb(50, 54, 58));
  label->setText(text);
  content->addSubview(label);
  auto line = std::make_shared<UIView>(CGRectMake(m, height - 0.5, width - 2 * m, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(line);
  // Reset before the type is looked at: a cell last used as type 1 would otherwise stay faded and
  // dead to touches as type 0 or 2, and the pointers would name views of the previous row.
  moreImage.reset();
  unbindButton.reset();
  setAlpha(1);
  setUserInteractionEnabled(true);
  if (cellType == 0) {
    moreImage = std::make_shared<UIImageView>(CGRectMake(width - m - 16, (height - 16) / 2, 16, 16));
    moreImage->setImage(UIImage::imageNamed("icon-more"));
    content->addSubview(moreImage);
  } else if (cellType == 1) {
    setAlpha(0.5);
    setUserInteractionEnabled(false);
  } else if (cellType == 2) {
    unbindButton = std::make_shared<UIButton>(CGRectMake(width - m - 80, (height - 30) / 2, 80, 30));
    unbindButton->setTitle(L("unbundling"), UIControlStateNormal);
    unbindButton->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
    unbindButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    unbindButton->layer()->cornerRadius = 15;
    unbindButton->layer()->borderWidth = 0.5;
    unbindButton->layer()->borderColor = rgb(33, 201, 184);
    // shared_from_this() needs a cell already owned by a shared_ptr, so this method cannot run
    // from the constructor.
    unbindButton->addTarget(std::static_pointer_cast<HVBindCatTableViewCell>(shared_from_this()),
                            &HVBindCatTableViewCell::unbindClick, UIControlEventTouchUpInside);
    content->addSubview(unbindButton);
  }
}

void HVBindCatTableViewCell::unbindClick() {
  // The label's text serves as the row's data: whatever was passed as `text` is what the delegate
  // receives, so decorating it for display would change the number sent.
  if (auto d = delegate.lock()) d->deleteBind(label ? label->text() : "");
}
