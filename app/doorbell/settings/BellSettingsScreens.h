// Registers the door-bell settings pages with the shell's UI port by class name.
#pragma once

#include <json/value.h>

#include <memory>

class ShellUiPortImpl;
struct BellConfigRecord;

void registerBellSettingsScreens(ShellUiPortImpl& ui);

// The record a page opened by name works on: its "paramMuDic" dictionary (taken as the service's record), else
// an empty one that no change is written from.
std::shared_ptr<BellConfigRecord> bellRecordParam(const Json::Value& params);
