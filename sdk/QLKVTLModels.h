// Typed results of the relay-service client, read from its JSON replies: device search entries, device
// information and online lists, record-file lists and record-download progress. Keys a model does not
// know are ignored; a missing integer is 0 and a missing text empty.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

class QLKVTLDeviceDetailsInfoModel {
 public:
  static std::shared_ptr<QLKVTLDeviceDetailsInfoModel> initWith(const Json::Value& d);
  long type = 0;
  std::string name;
};

class QLKVTLSearchDeviceInfoModel {
 public:
  static std::shared_ptr<QLKVTLSearchDeviceInfoModel> initWith(const Json::Value& d);
  std::string ip;
  std::string deviceName;
  long result = 0;
  long deviceType = 0;
  long transPort = 0;
  long channelNum = 0;
  long deviceSubType = 0;
  long subStreamNum = 0;
  std::string eid;
  long online = 0;
  // The "props" text read as JSON with "=" standing for ":"; null when absent or not an object.
  std::shared_ptr<QLKVTLDeviceDetailsInfoModel> props;
};

class QLKVTLGetDeviceInfoModel {
 public:
  static std::shared_ptr<QLKVTLGetDeviceInfoModel> initWith(const Json::Value& d);
  long deviceNum = 0;
  std::vector<std::shared_ptr<QLKVTLSearchDeviceInfoModel>> deviceList;
};

class QLKVTLGetDeviceRecFileInfoModel {
 public:
  static std::shared_ptr<QLKVTLGetDeviceRecFileInfoModel> initWith(const Json::Value& d);
  long duration = 0;
  std::string fileName;
  std::string filePath;
  long fileSize = 0;
  long recType = 0;
  std::string startTime;
};

class QLKVTLGetDeviceRecFileModel {
 public:
  static std::shared_ptr<QLKVTLGetDeviceRecFileModel> initWith(const Json::Value& d);
  long fileNum = 0;
  std::vector<std::shared_ptr<QLKVTLGetDeviceRecFileInfoModel>> fileList;
};

class QLKVTLDeviceRecDownLoadGetProgressInfoModel {
 public:
  // Frames when the device counts them; else the byte position within the file size (isSV7).
  static std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel> initWith(const Json::Value& d);
  long curFrame = 0;
  long totalFrames = 0;
  bool isSV7 = false;
  long status = 0;  // set by the facade
};
