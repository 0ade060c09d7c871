/*
 * Builds model objects from parsed JSON, one static initWith per class, each filling a fresh
 * shared object key by key. The two list models go through listOf, which calls the element class's
 * own initWith, and a search entry parses a further JSON document held in its props text. No state
 * is kept between calls, and a reply lacking every key still yields an object, not null.
 */
#include "sdk/QLKVTLModels.h"

#include <cstdlib>

#include "platform/foundation/safe_json.h"

namespace {

// Out-of-range numbers and values of another type read as absent (0, empty).
long integer(const Json::Value& d, const char* key) { return safe::integer<long>(d, key).value_or(0); }
std::string text(const Json::Value& d, const char* key) { return safe::text(d, key).value_or(""); }

template <typename T>
std::vector<std::shared_ptr<T>> listOf(const Json::Value& d, const char* key) {
  std::vector<std::shared_ptr<T>> out;
  // Elements that are not objects are dropped, so the result can be shorter than the JSON array
  // and holds no null from a skipped element.
  for (const auto& e : safe::elements(safe::objectForKey(d, key)))
    if (e.isObject()) out.push_back(T::initWith(e));
  return out;
}

}  // namespace

std::shared_ptr<QLKVTLDeviceDetailsInfoModel> QLKVTLDeviceDetailsInfoModel::initWith(const Json::Value& d) {
  auto m = std::make_shared<QLKVTLDeviceDetailsInfoModel>();
  m->type = integer(d, "type");
  m->name = text(d, "name");
  return m;
}

std::shared_ptr<QLKVTLSearchDeviceInfoModel> QLKVTLSearchDeviceInfoModel::initWith(const Json::Value& d) {
  auto m = std::make_shared<QLKVTLSearchDeviceInfoModel>();
  m->ip = text(d, "ip");
  // Presence of the key decides, not its content: a dev_name holding a number gives an empty
  // deviceName, with no fallback to name.
  m->deviceName = safe::hasKey(d, "dev_name") ? text(d, "dev_name") : text(d, "name");
  m->result = integer(d, "result");
  m->deviceType = integer(d, "dev_type");
  m->transPort = integer(d, "trans_port");
  m->channelNum = integer(d, "channel_num");
  m->deviceSubType = integer(d, "dev_sub_type");
  m->subStreamNum = integer(d, "sub_stream_num");
  m->eid = safe::hasKey(d, "uoid_eid") ? text(d, "uoid_eid") : text(d, "eid");
  m->online = integer(d, "online");
  if (const Json::Value& p = safe::objectForKey(d, "props"); p.isString()) {
    // Dereferenced unchecked, relying on the isString test above. The text
    // {"type"=2,"name"="door"} becomes {"type":2,"name":"door"}, giving type 2 and name door.
    std::string json = *safe::text(p);
    for (char& c : json)
      if (c == '=') c = ':';
    if (auto details = safe::parseObject(json)) m->props = QLKVTLDeviceDetailsInfoModel::initWith(*details);
  }
  return m;
}

std::shared_ptr<QLKVTLGetDeviceInfoModel> QLKVTLGetDeviceInfoModel::initWith(const Json::Value& d) {
  auto m = std::make_shared<QLKVTLGetDeviceInfoModel>();
  // The reply's own count, not checked against the list, so iterate by deviceList.size().
  m->deviceNum = integer(d, "dev_num");
  m->deviceList = listOf<QLKVTLSearchDeviceInfoModel>(d, "dev_list");
  return m;
}

std::shared_ptr<QLKVTLGetDeviceRecFileInfoModel> QLKVTLGetDeviceRecFileInfoModel::initWith(const Json::Value& d) {
  auto m = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
  m->duration = integer(d, "duration");
  m->fileName = text(d, "file_name");
  m->filePath = text(d, "file_path");
  m->fileSize = integer(d, "file_size");
  m->recType = integer(d, "rec_type");
  m->startTime = text(d, "start_time");
  return m;
}

std::shared_ptr<QLKVTLGetDeviceRecFileModel> QLKVTLGetDeviceRecFileModel::initWith(const Json::Value& d) {
  auto m = std::make_shared<QLKVTLGetDeviceRecFileModel>();
  m->fileNum = integer(d, "file_num");
  m->fileList = listOf<QLKVTLGetDeviceRecFileInfoModel>(d, "file_list");
  return m;
}

std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel> QLKVTLDeviceRecDownLoadGetProgressInfoModel::initWith(
    const Json::Value& d) {
  auto m = std::make_shared<QLKVTLDeviceRecDownLoadGetProgressInfoModel>();
  // One non-zero frame value is enough: curFrame 0 with totalFrames 9 stays in frames. With both
  // 0, pos 500 and file_size 2000 give 500 of 2000 and isSV7 true. Either way totalFrames can be
  // 0, so test it before dividing.
  if (integer(d, "curFrame") != 0 || integer(d, "totalFrames") != 0) {
    m->curFrame = integer(d, "curFrame");
    m->totalFrames = integer(d, "totalFrames");
    m->isSV7 = false;
  } else {
    m->curFrame = integer(d, "pos");
    m->totalFrames = integer(d, "file_size");
    m->isSV7 = true;
  }
  return m;
}
