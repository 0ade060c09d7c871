// The device image store: named pictures kept as PNG files in "imageFold" of the documents folder (device
// pictures by device number, advert pictures by their names). No state of its own: the files are its state.
// Any thread may call it. A name is one file name: names holding "/" or ".." are refused, so a caller's
// name can never reach outside the folder. A store that has nothing to write keeps the old picture.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLKImageHelper {
 public:
  static QLKImageHelper& shareQlkImageHelper();
  // allocWithZone: — a new object only while none exists (the store never has a second instance).
  static std::unique_ptr<QLKImageHelper> alloc();

  std::string getAppDocumentsPath();
  // <documents>/<name>, made a folder (replacing a file of that name) when it is not one.
  std::string creatDirectoryAtDocumentPath(const std::string& name);
  // Stores the picture stretched to width x height pixels: 1 when written; 0 when nothing could be written
  // (a zero size, a refused name, a failed write), the old picture then stays.
  int saveImageDate(const std::vector<uint8_t>& data, const std::string& imageName, double width, double height);
  // Stores the picture at its own size: 1 when written; 0 for empty data, data that is not a picture, a
  // refused name or a failed write (the old picture then stays).
  int writeImageToLocal(const std::vector<uint8_t>& data, const std::string& imageName);
  // The stored picture's path, else the default picture's.
  std::string getImagePahtFromFold(const std::string& imageName);
  std::optional<std::vector<uint8_t>> getSaveDefaultImage(const std::string& imageName);
  bool deleteLocalImageFromFold(const std::string& imageName);

  static bool isValidName(const std::string& name);

 private:
  QLKImageHelper() = default;
  std::optional<std::string> pathFor(const std::string& name);
};
