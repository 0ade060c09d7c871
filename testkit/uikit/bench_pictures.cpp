#include "testkit/uikit/bench_pictures.h"

#include <cstdio>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/pictures.h"

namespace tk {

bool useBenchBundle(const std::string& bundle) {
  tv::Environment::setBundlePath(bundle);
  NSBundle::mainBundle().reset();
  // One byte of each is enough: an absent or unreadable file would leave every page without its pictures or texts.
  for (const char* file : {"pictures.table", "en.lproj/Localizable.strings"}) {
    std::ifstream in(bundle + "/" + file, std::ios::binary);
    char c = 0;
    if (!in.get(c)) {
      std::fprintf(stderr, "no figure: the bundle's %s cannot be read in %s\n", file, bundle.c_str());
      return false;
    }
  }
  tv::setRecordsMissingPictures(true);
  return true;
}

bool benchPicturesFound() {
  const auto missing = tv::missingPictures();
  if (missing.empty()) return true;
  std::fprintf(stderr, "no figure: %zu pictures asked for are missing from the bundle %s (%s, ...)\n", missing.size(),
               tv::Environment::bundlePath().c_str(), missing.begin()->c_str());
  return false;
}

}  // namespace tk
