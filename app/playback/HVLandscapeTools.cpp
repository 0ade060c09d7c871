#include "app/playback/HVLandscapeTools.h"

#include <utility>

#include "app/playback/HVSpeedPlaySettingView.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace playback {

CGSize pictureSize(const std::string& name, double u) {
  auto image = UIImage::imageNamed(name);
  const CGSize s = image ? image->size() : CGSizeMake(0, 0);
  return CGSizeMake(2 * s.width * u, 2 * s.height * u);
}

std::shared_ptr<UIButton> pictureButton(const std::string& normal, const std::string& highlighted,
                                        const std::string& selected, const std::string& selectedHighlighted) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  const std::pair<const std::string*, unsigned> states[] = {
      {&normal, UIControlStateNormal},
      {&highlighted, UIControlStateHighlighted},
      {&selected, UIControlStateSelected},
      {&selectedHighlighted, UIControlStateSelected | UIControlStateHighlighted}};
  for (const auto& [name, state] : states)
    if (!name->empty()) b->setImage(UIImage::imageNamed(*name), state);
  return b;
}

void setFileToolPictures(const FileTools& tools, bool landscape) {
  // Normal, highlighted, selected, selected and highlighted.
  struct Pictures {
    const char* names[4];
  };
  const struct {
    const std::shared_ptr<UIButton>* button;
    Pictures portrait, landscape;
  } table[] = {
      {&tools.pause,
       {{"playBack_playing", "playBack_playing", "playBack_stop", "playBack_stop"}},
       {{"btn-playback-land-pause-new-n", "btn-playback-land-pause-new-h", "btn-playback-land-play-new-n",
         "btn-playback-land-play-new-h"}}},
      {&tools.sound,
       {{"playback_voice_close", "playback_voice_close", "playback_voice_open", "playback_voice_open"}},
       {{"btn-playback-land-closeAudio-new-n", "btn-playback-land-closeAudio-new-h",
         "btn-playback-land-openVoice-new-n", "btn-playback-land-openVoice-new-h"}}},
      {&tools.capture,
       {{"playBack_capImage", "playBack_capImage_selected", "playBack_capImage", "playBack_capImage_selected"}},
       {{"btn-playback-land-capture-new-n", "btn-playback-land-capture-new-h", "btn-playback-land-capture-new-n",
         "btn-playback-land-capture-new-h"}}},
      {&tools.record,
       {{"playback_video", "playback_video", "playback_video_selected", "playback_video_selected"}},
       {{"btn-playback-land-record-new-n", "btn-playback-land-record-new-h", "btn-playback-land-stopRecord-new-n",
         "btn-playback-land-stopRecord-new-h"}}},
      {&tools.fullScreen,
       {{"playback_lanchScreen", "playback_lanchScreen_selected", "playback_lanchScreen",
         "playback_lanchScreen_selected"}},
       {{"btn-playback-land-fullScreen-new-n", "btn-playback-land-fullScreen-new-h",
         "btn-playback-land-fullScreen-new-n", "btn-playback-land-fullScreen-new-h"}}},
  };
  for (const auto& row : table) {
    const auto& b = *row.button;
    if (!b) continue;
    const Pictures& p = landscape ? row.landscape : row.portrait;
    b->setImage(UIImage::imageNamed(p.names[0]), UIControlStateNormal);
    b->setImage(UIImage::imageNamed(p.names[1]), UIControlStateHighlighted);
    b->setImage(UIImage::imageNamed(p.names[2]), UIControlStateSelected);
    b->setImage(UIImage::imageNamed(p.names[3]), UIControlStateSelected | UIControlStateHighlighted);
  }
}

std::shared_ptr<UIView> landToolColumn(double u, double shorter, double longer, double inset) {
  const CGSize bs = pictureSize("btn-playback-land-closeAudio-new-n", u);
  const double colW = bs.width + 40 * u, colH = 3 * bs.height + 2 * 48 * u;
  auto column = std::make_shared<UIView>(CGRectMake(longer - inset - colW, (shorter - colH) / 2, colW, colH));
  column->setHidden(true);
  const char* images[3][4] = {{"btn-playback-land-closeAudio-new-n", "btn-playback-land-closeAudio-new-h",
                               "btn-playback-land-openVoice-new-n", "btn-playback-land-openVoice-new-h"},
                              {"btn-playback-land-capture-new-n", "btn-playback-land-capture-new-h", "", ""},
                              {"btn-playback-land-record-new-n", "btn-playback-land-record-new-h",
                               "btn-playback-land-stopRecord-new-n", "btn-playback-land-stopRecord-new-h"}};
  for (int i = 0; i < 3; ++i) {
    auto b = pictureButton(images[i][0], images[i][1], images[i][2], images[i][3]);
    b->setFrame(CGRectMake(0, i * (bs.height + 48 * u), bs.width, bs.height));
    b->setTag(777 + i);
    b->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
    b->layer()->cornerRadius = bs.width / 2;
    column->addSubview(b);
  }
  return column;
}

LandTopBar landTopBar(double u, double shorter, double longer, double inset, double insets, double columnHeight,
                      const std::string& title) {
  LandTopBar out;
  out.bar = std::make_shared<UIView>(CGRectMake(inset, 0, longer - insets, (shorter - columnHeight) / 2));
  out.bar->setHidden(true);
  const double barW = out.bar->frame().size.width;
  const CGSize bs = pictureSize("btn-land-back-n", u);
  auto backing = std::make_shared<UIView>(CGRectMake(0, 0, barW, 60 * u + bs.height));
  backing->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.6));
  backing->setUserInteractionEnabled(false);
  out.bar->addSubview(backing);
  out.back = pictureButton("btn-land-back-n", "btn-land-back-h", "", "");
  out.back->setFrame(CGRectMake(40 * u, 30 * u, bs.width, bs.height));
  out.back->setTag(5);
  out.back->setAccessibilityIdentifier("landBackBtn");
  out.bar->addSubview(out.back);
  out.title = std::make_shared<UILabel>(CGRectMake(0, 0, 0, 0));
  out.title->setText(title);
  out.title->setFont(UIFont::systemFontOfSize(16));
  out.title->setTextColor(UIColor::whiteColor());
  out.title->setTextAlignment(NSTextAlignmentCenter);
  out.title->sizeToFit();
  CGRect f = out.title->frame();
  f.origin = CGPointMake((barW - f.size.width) / 2, 30 * u);
  out.title->setFrame(f);
  out.bar->addSubview(out.title);
  return out;
}

FileLandTopBar fileLandTopBar(double u, CGRect frame) {
  FileLandTopBar out;
  out.bar = std::make_shared<UIView>(frame);
  out.bar->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.6));
  out.bar->setHidden(true);
  const CGSize bs = pictureSize("btn-land-back-n", u);
  out.back = pictureButton("btn-land-back-n", "btn-land-back-h", "", "");
  out.back->setFrame(CGRectMake(20, (kFileLandTopBarDepth - bs.height) / 2, bs.width, bs.height));
  out.back->setAccessibilityIdentifier("landBackBtn");
  out.bar->addSubview(out.back);
  return out;
}

void lendTimeLabel(const std::shared_ptr<UILabel>& label, const std::shared_ptr<UIView>& bar,
                   const std::shared_ptr<UIButton>& back) {
  if (!label || !bar) return;
  const double side = back ? CGRectGetMaxX(back->frame()) + 10 : 0;
  label->removeFromSuperview();
  label->setFrame(CGRectMake(side, 0, bar->frame().size.width - 2 * side, bar->frame().size.height));
  label->setTextColor(UIColor::whiteColor());
  label->setFont(UIFont::systemFontOfSize(16));
  bar->addSubview(label);
}

void slideLandscapeTools(const std::shared_ptr<UIView>& top, const std::shared_ptr<UIView>& bottom,
                         const std::shared_ptr<UIView>& column, bool hide, double shorter, double longer,
                         double inset) {
  UIView::animateWithDuration(
      0.5,
      [top, bottom, column, hide, shorter, longer, inset] {
        if (top) {
          CGRect f = top->frame();
          f.origin.y = hide ? -f.size.height : 0;
          top->setFrame(f);
        }
        if (bottom) {
          CGRect f = bottom->frame();
          f.origin.y = hide ? shorter : shorter - f.size.height;
          bottom->setFrame(f);
        }
        if (column) {
          CGRect f = column->frame();
          f.origin.x = hide ? longer - inset : longer - f.size.width - inset;
          column->setFrame(f);
        }
      },
      [column, bottom, hide](bool) {
        if (!hide) return;
        if (column) column->setHidden(true);
        if (bottom) bottom->setHidden(true);
      });
}

void slideSpeedChooserOut(const std::shared_ptr<HVSpeedPlaySettingView>& chooser, const std::shared_ptr<UIView>& bottom,
                          double longer, double shorter) {
  if (!chooser) return;
  UIView::animateWithDuration(
      0.5,
      [chooser, bottom, longer, shorter] {
        CGRect f = chooser->frame();
        f.origin.x = longer;
        chooser->setFrame(f);
        if (bottom) {
          CGRect b = bottom->frame();
          b.origin.y = shorter - b.size.height;
          bottom->setFrame(b);
        }
      },
      [chooser](bool) {
        chooser->removeFromSuperview();
        chooser->isShow = false;
      });
}

void slideSpeedChooserIn(const std::shared_ptr<HVSpeedPlaySettingView>& chooser, const std::shared_ptr<UIView>& bottom,
                         const std::shared_ptr<UIView>& host, double longer, double shorter, bool stripOut) {
  if (!chooser || !host) return;
  host->addSubview(chooser);
  host->bringSubviewToFront(chooser);
  chooser->isShow = true;
  CGRect f = chooser->frame();
  f.origin.x = longer;
  chooser->setFrame(f);
  UIView::animateWithDuration(0.5, [chooser, bottom, longer, shorter, stripOut] {
    CGRect g = chooser->frame();
    g.origin.x = longer - g.size.width;
    chooser->setFrame(g);
    if (stripOut && bottom) {
      CGRect c = bottom->frame();
      c.origin.y = shorter;
      bottom->setFrame(c);
    }
  });
}

void dropTileOverlayPicture(const std::shared_ptr<HVVideoView>& tile, std::shared_ptr<UIImageView>& picture) {
  if (!picture) return;
  const bool overlay = picture->superview() != nullptr;
  picture->removeFromSuperview();
  picture.reset();
  if (overlay && tile) tile->releaseCustomView();
}

}  // namespace playback
