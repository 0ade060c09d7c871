// The maker's own pages of the simulated world (help, privacy policy, permission notes, the website's start page,
// the customer-service chat's page), each in the language given ("en", "zh-Hans", "zh-Hant"; any other is
// English), as full HTML documents on the style sheet of WebSide::sitePage.
#pragma once

#include <string>

namespace tk::world {

// The style sheet of the maker's pages (a <style> element), also the cloud service's and the shop's pages'.
std::string sitePageStyle();
// The language of the help pages' `lan` value ("en", "ch", "tw").
std::string languageOfHelp(const std::string& lan);
std::string helpPage(const std::string& language);
std::string privacyPage(const std::string& language);
std::string permissionPage(const std::string& language);
std::string websitePage(const std::string& language);
// The user's cloud page, and the user centre a paid order ends on.
std::string myCloudPage(const std::string& language);
std::string paidPage(const std::string& language);
// The chat service's page for a customer of that nick name (shown escaped).
std::string chatPage(const std::string& language, const std::string& nickName);

}  // namespace tk::world
