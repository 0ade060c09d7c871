/*
 * Lays out the invitation page and fills it in two chained requests: getQR reads the sharee list
 * and, if there is still room, requestCode asks for the share text that makeQR draws. The button
 * under the notes runs getQR again, so the count is checked before every new code. The progress
 * display opened by getQR stays up across both requests, and whichever step ends the chain must
 * close it. Replies reach the page through weak pointers and are dropped if it has gone.
 */
#include "app/album/HVShareQRViewController.h"

#include <cmath>

#include "app/album/AlbumUi.h"
#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/qr_code.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

std::shared_ptr<HVShareQRViewController> HVShareQRViewController::me() {
  return std::static_pointer_cast<HVShareQRViewController>(shared_from_this());
}

std::shared_ptr<UIImage> HVShareQRViewController::createQRForString(const std::string& text, double size) {
  // Level M lets a reader restore roughly 15 percent of the code, which is what allows makeQR to
  // cover the middle with an icon.
  const tv::media::QRModules code = tv::media::encodeQR(text, "M");
  if (code.width <= 0) return nullptr;
  // The generator's picture keeps one light module around the code.
  const int n = code.width + 2;
  // Pixels per module, usually not a whole number. A 25-module code at size 270 gives n = 27 and a
  // scale of 10: pixels 0 to 9 fall in the light border, pixel 10 starts code column 0, and pixels
  // 260 to 269 are border again.
  const double scale = size / n;
  const int side = static_cast<int>(n * scale);
  if (side <= 0) return nullptr;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // The minimum keeps the last pixels inside the grid should the division round up;
      // subtracting 1 then turns a grid index into a code index, with -1 and code.width meaning
      // the border.
      const int mx = std::min(n - 1, static_cast<int>(x / scale)) - 1,
                my = std::min(n - 1, static_cast<int>(y / scale)) - 1;
      const bool dark = mx >= 0 && my >= 0 && mx < code.width && my < code.width &&
                        code.modules[static_cast<size_t>(my) * code.width + mx] != 0;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = p[1] = p[2] = dark ? 0 : 255;
      p[3] = 255;
    }
  return UIImage::imageWithRGBA(rgba.data(), side, side, side * 4);
}

std::shared_ptr<UIImage> HVShareQRViewController::imageBlackToTransparent(const std::shared_ptr<UIImage>& image,
                                                                          double red, double green, double blue) {
  if (!image) return nullptr;
  const int w = static_cast<int>(image->size().width), h = static_cast<int>(image->size().height);
  if (w <= 0 || h <= 0) return nullptr;
  // Pixels per point. The result has one pixel per point, so for a picture 100 points wide with
  // 200 pixels, point 3 is read from pixel 6.
  const double sx = image->pixelWidth() / double(w), sy = image->pixelHeight() / double(h);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t px = image->pixelRGBA(static_cast<int>(x * sx), static_cast<int>(y * sy));
      const uint32_t colour = px >> 8;  // 0xRRGGBB
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Compares the colour as one 24-bit number, so red weighs most: 0xA00000 is cleared while
      // 0x90FFFF is recoloured. For the black and white of createQRForString this simply separates
      // dark modules from light ones.
      if (colour >= 0x999999) {
        p[0] = p[1] = p[2] = p[3] = 0;
      } else {
        // The channels must lie within 0 to 255, since converting a double outside the range of
        // uint8_t is undefined.
        p[0] = static_cast<uint8_t>(red);
        p[1] = static_cast<uint8_t>(green);
        p[2] = static_cast<uint8_t>(blue);
        p[3] = 255;
      }
    }
  return UIImage::imageWithRGBA(rgba.data(), w, h, w * 4);
}

void HVShareQRViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  view()->setAccessibilityIdentifier("HVShareQRViewController");
  setTitle(album::L("share_device"));
  shareArr.clear();
  backScrollView = std::make_shared<UIScrollView>(view()->bounds());
  view()->addSubview(backScrollView);
  // The order matters: this call creates `backView` and sets `backWidth`; creatNoticeView places
  // its notes below that frame, and makeQR later centres the code by that width.
  creatQRView();
  creatNoticeView();
  getQR();
}

void HVShareQRViewController::creatQRView() {
  const double w = view()->bounds().size.width, h = view()->bounds().size.height;
  const bool small = album::pixelMode(640, 960) || UIDevice::currentDevice().model() == "iPad";
  backWidth = w * 500 / 720;
  backView =
      std::make_shared<UIView>(CGRectMake((w - backWidth) / 2, small ? 39 : h * 90 / 1280, backWidth, backWidth));
  backView->setBackgroundColor(UIColor::whiteColor());
  backView->layer()->borderColor = album::rgb(226, 224, 225);
  backView->layer()->borderWidth = 0.5;
  backView->layer()->cornerRadius = 10;
  backView->setClipsToBounds(true);
  backScrollView->addSubview(backView);
}

void HVShareQRViewController::creatNoticeView() {
  const double w = view()->bounds().size.width, h = view()->bounds().size.height;
  const double m = album::shortSide();
  const bool small = album::pixelMode(640, 960) || UIDevice::currentDevice().model() == "iPad";
  double y = CGRectGetMaxY(backView->frame()) + (small ? 22 : h * 80 / 1280);
  const char* icons[] = {"icon_QR1", "icon_QR2", "icon_QR3", "icon_QR4", "icon_tip"};
  for (int k = 0; k < 5; ++k) {
    auto picture = UIImage::imageNamed(icons[k]);
    // A picture that cannot be loaded still reserves 16 by 16, so its text keeps its place. At a
    // view width of 360 that puts the label at 24 + 16 + 5 = 45 with a width of 291.
    const CGSize is = picture ? picture->size() : CGSizeMake(16, 16);
    auto icon = std::make_shared<UIImageView>(CGRectMake(w * 48 / 720, y, is.width, is.height));
    icon->setImage(picture);
    backScrollView->addSubview(icon);
    const double x = w * 48 / 720 + is.width + w * 10 / 720;
    auto label = std::make_shared<UILabel>(CGRectMake(x, y, w - x - w * 48 / 720, 0));
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(album::rgb(114, 114, 114));
    label->setNumberOfLines(0);
    label->setText(album::L("share_QR" + std::to_string(k + 1)));
    // The label is measured at its final width first, because the wrapped height decides both its
    // frame and where the next note starts, 7 points further down.
    const CGSize fit = label->sizeThatFits(CGSizeMake(w - x - w * 48 / 720, 1000));
    label->setFrame(CGRectMake(x, y, w - x - w * 48 / 720, fit.height));
    backScrollView->addSubview(label);
    y += fit.height + 7;
  }
  const double L = y;
  auto button = std::make_shared<UIButton>(CGRectZero);
  button->setTitle(album::L("share_changeQR"), UIControlStateNormal);
  button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  button->setBackgroundImage(QLRegularUtils::imageWithColor(album::rgb(33, 201, 184)), UIControlStateNormal);
  button->setBackgroundImage(QLRegularUtils::imageWithColor(album::rgb(30, 184, 169)), UIControlStateHighlighted);
  const double bh = m * 80 / 720;
  button->layer()->cornerRadius = bh / 2;
  button->setClipsToBounds(true);
  const double screenH = UIScreen::mainScreen().bounds().size.height;
  // On these screens the button follows the notes and scrolls with them. Elsewhere its place is
  // counted up from the bottom of the screen: with a short side of 360, a height of 640 and `sub`
  // 64, it starts at 640 - 35 - 40 - 64 = 501.
  if (album::pixelMode(640, 960) || album::pixelMode(640, 1136) || UIDevice::currentDevice().model() == "iPad") {
    button->setFrame(CGRectMake(m * 60 / 720, L + 30, w - 48, bh));
    backScrollView->setContentSize(CGSizeMake(w, L + 30 + 33.725 + 30 + 64));
  } else {
    const double sub = album::tallScreen() ? 88 : 64;
    button->setFrame(CGRectMake(m * 60 / 720, screenH - m * 70 / 720 - bh - sub, w - m * 120 / 720, bh));
    backScrollView->setContentSize(CGSizeMake(w, L + 30 + h * 76 / 1280 + 30 + 64));
  }
  button->addTarget(me(), &HVShareQRViewController::getQR, UIControlEventTouchUpInside);
  backScrollView->addSubview(button);
}

void HVShareQRViewController::getQR() {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  std::weak_ptr<HVShareQRViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kSharedUsersPath), album::kSharedUsersPath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        std::vector<std::shared_ptr<HVShareModel>> list;
        const bool ok = HVShareModel::shareesFrom(data, list);
        if (s && ok) s->shareArr = list;
        // Anything but a list is handled like a failed request, so no code is asked for while the
        // number of sharees is unknown.
        if (!ok) {
          ProgressHUD::dismiss();
          return album::toastKey("NONet");
        }
        // Three sharees still allow an invitation; with a fourth the page closes itself without
        // asking for a code. Only entries that shareesFrom kept are counted.
        if (list.size() > 3) {
          ProgressHUD::dismiss();
          album::toastKey("shareReachTheCeiling");
          if (s)
            if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
          return;
        }
        // requestCode closes the progress display in both of its handlers; with the page gone
        // nobody else would, hence the other branch.
        if (s)
          s->requestCode();
        else
          ProgressHUD::dismiss();
      },
      [](const HVNetError&) {
        ProgressHUD::dismiss();
        album::toastKey("NONet");
      });
}

// Opens no progress display of its own and does not check the count, so it should be reached
// through getQR.
void HVShareQRViewController::requestCode() {
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  p["deviceNickname"] = deviceNickname;
  std::weak_ptr<HVShareQRViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kGenQRCodePath), album::kGenQRCodePath, p,
      [weak](const Json::Value& data) {
        ProgressHUD::dismiss();
        const Json::Value& url = album::member(data, "shareUrl");
        // No share text: the code on screen stays.
        const std::string text = url.isString() ? safe::text(url).value_or("") : "";
        if (text.empty()) return;
        if (auto s = weak.lock()) s->makeQR(text);
      },
      [](const HVNetError&) { ProgressHUD::dismiss(); });
}

void HVShareQRViewController::makeQR(const std::string& text) {
  auto picture = imageBlackToTransparent(createQRForString(text, 250), 0, 0, 0);
  // A text that cannot be encoded comes back as a null picture through both helpers. Leaving
  // before the old view is removed keeps the previous code on screen.
  if (!picture) return;
  // Also takes the old icon away, as that is a subview of the code view.
  if (qrcodeView) qrcodeView->removeFromSuperview();
  const double a = view()->bounds().size.width * 410 / 720;
  qrcodeView = std::make_shared<UIImageView>(CGRectMake((backWidth - a) / 2, (backWidth - a) / 2, a, a));
  qrcodeView->setImage(picture);
  qrcodeView->setAccessibilityIdentifier("qrcodeView");
  qrcodeView->layer()->shadowOffset = CGSizeMake(0, 0);
  qrcodeView->layer()->shadowRadius = 0;
  qrcodeView->layer()->shadowColor = UIColor::whiteColor();
  qrcodeView->layer()->shadowOpacity = 0.5;
  backView->addSubview(qrcodeView);
  // Keeps to 50 points whatever the size of the code. At a view width of 360 the code is 205
  // points wide, so the icon hides about 6 percent of it, within what level M can restore.
  auto icon = std::make_shared<UIImageView>(CGRectMake((a - 50) / 2, (a - 50) / 2, 50, 50));
  icon->setImage(UIImage::imageNamed("appIcon_QR_Icon"));
  icon->layer()->cornerRadius = 5;
  icon->setClipsToBounds(true);
  qrcodeView->addSubview(icon);
}
