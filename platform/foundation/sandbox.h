// The application's sandbox: one folder (Environment::sandboxRoot()) laid out as on the phone, with
// Documents/, Library/Application Support/, Library/Caches/, Library/Preferences/ and tmp/. The folders are
// created (owner-only) the first time any of them is asked for.
#pragma once

#include <string>
#include <vector>

enum NSSearchPathDirectory {
  NSApplicationSupportDirectory = 14,
  NSCachesDirectory = 13,
  NSDocumentDirectory = 9,
  NSLibraryDirectory = 5,
};
enum NSSearchPathDomainMask { NSUserDomainMask = 1 };

// NSSearchPathForDirectoriesInDomains: the one folder of the sandbox for `directory` (without a trailing
// slash), as a one-element list.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask = NSUserDomainMask,
                                                             bool expandTilde = true);
// The sandbox root.
std::string NSHomeDirectory();
// The sandbox's tmp/ folder, with a trailing slash as on the phone.
std::string NSTemporaryDirectory();

namespace tv::sandbox {

// Creates the sandbox folders under the current root when they are missing (owner-only) and makes files the
// process creates from then on owner-only (umask 077). Safe to call any number of times, from any thread;
// returns false when a folder could not be made (the reason is logged).
bool prepare();

std::string documents();
std::string library();
std::string applicationSupport();
std::string caches();
std::string preferences();
std::string tmp();

}  // namespace tv::sandbox
