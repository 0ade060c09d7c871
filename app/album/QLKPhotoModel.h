// One media item of the album: a picture (with its picture read from the file) or a video (its file path
// and the path of its cover). The photo browser shows its `image`; the album page marks it for opening and
// for deletion.
#pragma once

#include <memory>
#include <string>

class UIImage;

class QLKPhotoModel {
 public:
  std::string ImgSmall;                      // a video's cover file
  std::shared_ptr<UIImage> ImgSmallPicture;  // the assets-library reader's thumbnail picture
  double dateCreateImageDate = 0;
  std::shared_ptr<UIImage> image;
  std::string videoUrl;  // a video's path, as its URL text
  bool selectState = false;
  std::string imgBigPath;
  bool delSelectState = false;
  std::string localPath;
  // What the browser sets on its records.
  long index = 0;
  bool firstShow = false;
};
