// The video services whose membership cards come with the cloud service, by the card's kind: 1, 4 and 7 iQIYI;
// 2, 6 and 8 Youku; 3 Mango TV; 5 and 9 Tencent Video.
#pragma once

#include <string>

namespace videocard {

// The service's name key ("videoCard_..."), "" for any other kind.
inline std::string siteNameKey(long kind) {
  switch (kind) {
    case 1:
    case 4:
    case 7:
      return "videoCard_aiqiyi";
    case 2:
    case 6:
    case 8:
      return "videoCard_youku";
    case 3:
      return "videoCard_mgtv";
    case 5:
    case 9:
      return "videoCard_tencent";
    default:
      return "";
  }
}

}  // namespace videocard
