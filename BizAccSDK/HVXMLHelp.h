// Parses the service-address file into the user settings: the n-th `ip` or `url` text of the document
// becomes the value of the n-th `domain` name (also when that name comes later in the document); "getUrl" is posted
// when the document was read to its end. Only the names the application reads are written, so the downloaded file
// cannot set any other setting: the six services, each with a host or an address (optionally with a port) as value,
// and the three pages (help, the maker's website, the store's start), each with an http or https address.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

class HVXMLHelp {
 public:
  static HVXMLHelp& sharedInstance();
  // The names a `domain` may set.
  static const std::vector<std::string>& serviceNames();
  // The names of the pages a `domain` may give the address of.
  static const std::vector<std::string>& pageNames();
  // "http://" or "https://", a host or an address (optionally with a port), then a path, query or nothing; no
  // blank or control character anywhere.
  static bool isWebAddress(const std::string& text);

  // Parses the file at Account::getDNSPath() on the calling thread.
  void GetXMLData();
  // The same for another file (tests, and the parse behind GetXMLData).
  bool parseFile(const std::string& path);

 private:
  HVXMLHelp() = default;
  std::mutex mu_;  // one parse at a time
  std::vector<std::string> dnsArr;
  size_t valueIndex_ = 0;
  std::map<size_t, std::string> pending_;  // values read before the name they pair with
  friend struct HVXMLHelpDelegate;
};
