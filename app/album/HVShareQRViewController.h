// Inviting another account to a device by QR code: the sharee count is checked again (four at most), then the
// device service's share text is drawn as a QR code (level M, background made transparent) with the
// application icon over its middle. "share_changeQR" asks for a fresh code.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/album/HVShareModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class HVShareQRViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
  void getQR();
  void makeQR(const std::string& text);
  // A grey picture of the code, `size` points a side, every module a sharp square.
  static std::shared_ptr<UIImage> createQRForString(const std::string& text, double size = 250);
  // Pixels of 0x999999 and above become transparent, the others the given colour.
  static std::shared_ptr<UIImage> imageBlackToTransparent(const std::shared_ptr<UIImage>& image, double red,
                                                          double green, double blue);

  std::string deviceGuid;
  std::string deviceNickname;
  std::vector<std::shared_ptr<HVShareModel>> shareArr;
  std::shared_ptr<UIScrollView> backScrollView;
  std::shared_ptr<UIView> backView;
  std::shared_ptr<UIImageView> qrcodeView;
  double backWidth = 0;

 private:
  std::shared_ptr<HVShareQRViewController> me();
  void creatQRView();
  void creatNoticeView();
  void requestCode();
};
