// The one gateway to the phone's photo library: saves a picture or a video file into a named album and tells
// its delegate how that went, and answers whether photo-library and camera access are allowed.
//
// Threads: saves end on the library's own queue; the delegate is told there (adopters hop to the main queue).
#pragma once

#include <memory>
#include <string>

class UIImage;

class saveToAlbumDelegte {
 public:
  virtual ~saveToAlbumDelegte() = default;
  virtual void saveImageToAlbum(bool) {}
  virtual void saveVideoToAlbum(bool) {}
};

class HVPhotoManagerHelper {
 public:
  static HVPhotoManagerHelper& sharePhotoTool();
  // Not restricted or denied (not yet asked counts as allowed).
  static bool judgeIsHavePhotoAblumAuthority();
  static bool judgeIsHaveCameraAuthority();

  void saveImageToPhoneAlbum(const std::shared_ptr<UIImage>& image, const std::string& albumName);
  void saveVideoToPhoneAlbum(const std::string& path, const std::string& albumName);

  void setDelegate(std::weak_ptr<saveToAlbumDelegte> d);
  std::weak_ptr<saveToAlbumDelegte> delegate() const;

 private:
  HVPhotoManagerHelper() = default;
};
