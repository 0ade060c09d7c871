// A promotional notice that arrives in the alarm stream instead of an alarm (an entry whose "atype" is 200),
// filled key by key from the entry's "parm" dictionary; keys it has no field for are ignored and a missing one
// leaves its field empty.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/shell/HVBaseModel.h"

class HVADAlarmModel : public HVBaseModel {
 public:
  static std::shared_ptr<HVADAlarmModel> fromDictionary(const Json::Value& dictionary);
  // The fields as a dictionary, under their own names (what the application delegate opens the page from).
  Json::Value dictionary() const;

  std::string title, title_noti, content, content_noti, btn, url, time, login;
  std::string type;  // the layout as decimal text: 0 the offer look, any other number the message look

 protected:
  const HVFieldTable& fields() const override;
};
