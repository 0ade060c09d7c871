/*
 * Checks the utility singleton's sandbox paths, file writes and deletes, date, language and URL
 * conversions, device and network facts, and the signed cloud address. The fixture supplies a
 * scratch home, a virtual clock, a language and a Wi-Fi name, and exact paths and time stamps can
 * be expected only because of that. File results are checked through slurp, put and the file
 * system library, which go round the utility, so a fault in its path handling cannot hide itself.
 * The HMAC cases need none of this and run without the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/uikit/QLKSystemUtility.h"
#include "platform/base/crypto.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"
#include "testkit/uikitutil/uikitutil_fixture.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so compare with non-empty text when the
// file's existence matters.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, since opening a stream does not. The temporary stream closes
// at the end of the statement, so the text is written out before put returns.
void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

class SystemUtility : public tk::UikitUtilTest {
 protected:
  QLKSystemUtility& util = QLKSystemUtility::shareSystemUtilityInstance();
};

TEST_F(SystemUtility, FoldersLieInTheSandbox) {
  const std::string home = foundation().home();
  EXPECT_EQ(util.getAppDocumentsPath(), home + "/Documents");
  EXPECT_EQ(util.getAppCachesPath(), home + "/Library/Caches");
  // The temp path ends in a slash while the documents and caches paths do not, so names are
  // appended to it directly.
  EXPECT_EQ(util.getAppTempPath(), home + "/tmp/");
  EXPECT_EQ(util.getAppDocumentsPathWithName("log/a.txt"), home + "/Documents/log/a.txt");
  EXPECT_EQ(util.getAppDocumentsPathWithName("dir/"), home + "/Documents/dir");
  EXPECT_EQ(util.getDocumentpathAtFileName("run.log"), home + "/Documents/run.log");
  EXPECT_EQ(util.getUserInfoPlistPath(), home + "/Documents/userInfo.plist");
  EXPECT_EQ(util.creatDirectoryAtTempPath("rec/ch1"), home + "/tmp/rec/ch1");
  EXPECT_TRUE(fs::is_directory(home + "/tmp/rec/ch1"));
  EXPECT_EQ(util.creatDirectoryAtDocumentPath("A12345/pics"), home + "/Documents/A12345/pics");
  // A folder counts as an existing local file here.
  EXPECT_TRUE(util.checkLocalFileExist(home + "/Documents/A12345/pics"));
  EXPECT_FALSE(util.checkLocalFileExist(home + "/Documents/none"));
}

TEST_F(SystemUtility, NamesThatLeaveTheirFolderAreRefused) {
  const std::string home = foundation().home();
  // The file sits directly in the home folder, one level above both Documents and tmp, so a
  // climbing name would reach it from either root.
  put(home + "/victim.txt", "keep");
  // The names cover a direct climb, an absolute path, a climb behind a folder that need not exist,
  // and two that resolve to the root folder or its parent without naming a file.
  for (const std::string name : {"../victim.txt", "/etc", "a/../../victim.txt", "..", "x/.."}) {
    SCOPED_TRACE(name);
    // A refused name is answered with an empty string, so callers must test for that before using
    // the path. The two delete calls further down return nothing to test.
    EXPECT_EQ(util.getAppDocumentsPathWithName(name), "");
    EXPECT_EQ(util.getDocumentpathAtFileName(name), "");
    EXPECT_EQ(util.creatDirectoryAtDocumentPath(name), "");
    EXPECT_EQ(util.creatDirectoryAtTempPath(name), "");
    util.removeAdvertiseDoc(name);
    util.removeLocalTmpDir(name);
  }
  EXPECT_EQ(slurp(home + "/victim.txt"), "keep");
  EXPECT_TRUE(fs::exists("/etc"));
  // The roots themselves are not deleted through an empty or "." name either.
  put(util.getAppDocumentsPath() + "/kept.txt", "k");
  put(util.getAppTempPath() + "kept.txt", "k");
  // Each of these names resolves to the root folder itself, so a delete that accepted it would
  // take the kept files along.
  for (const std::string name : {"", ".", "./"}) {
    util.removeAdvertiseDoc(name);
    util.removeLocalTmpDir(name);
  }
  EXPECT_TRUE(fs::exists(util.getAppDocumentsPath() + "/kept.txt"));
  EXPECT_TRUE(fs::exists(util.getAppTempPath() + "kept.txt"));
}

TEST_F(SystemUtility, DeletesFilesAndFoldersBelowTheirRoots) {
  util.creatDirectoryAtDocumentPath("adv/2024");
  put(util.getAppDocumentsPath() + "/adv/2024/a.png", "x");
  // Deleting a folder takes its whole content: 2024/a.png goes with adv.
  util.removeAdvertiseDoc("adv");
  EXPECT_FALSE(fs::exists(util.getAppDocumentsPath() + "/adv"));
  put(util.getAppTempPath() + "clip.mp4", "x");
  util.removeLocalTmpDir("clip.mp4");
  EXPECT_FALSE(fs::exists(util.getAppTempPath() + "clip.mp4"));
  util.removeLocalTmpDir("missing");  // ignored
}

TEST_F(SystemUtility, RemoveOldUserPlist) {
  // True means that no old file is left, not that one was deleted.
  EXPECT_TRUE(util.removeOldUserPlist());  // nothing there
  put(util.getUserInfoPlistPath(), "<plist/>");
  EXPECT_TRUE(util.removeOldUserPlist());
  EXPECT_FALSE(fs::exists(util.getUserInfoPlistPath()));
}

TEST_F(SystemUtility, SaveDataReplacesAtomicallyAndKeepsTheOldFileOnEmptyDataOrFailure) {
  std::string path = util.getAppDocumentsPathWithName("user.json");
  util.saveDataOfPathURLString(path, bytes("first"));
  EXPECT_EQ(slurp(path), "first");
  util.saveDataOfPathURLString(path, bytes("second"));
  EXPECT_EQ(slurp(path), "second");
  // Empty data is ignored and does not truncate the file.
  util.saveDataOfPathURLString(path, {});
  EXPECT_EQ(slurp(path), "second");

  // A write that cannot complete (the folder refuses new files) leaves the old content in place.
  if (geteuid() != 0) {
    // Mode 0500 still allows listing and entering the folder but not creating a file in it, which
    // the replacing write needs. The superuser is not bound by mode bits, hence the check on the
    // user id.
    chmod(util.getAppDocumentsPath().c_str(), 0500);
    util.saveDataOfPathURLString(path, bytes("third"));
    // Write permission comes back before the check, because the steps below create more files in
    // this folder.
    chmod(util.getAppDocumentsPath().c_str(), 0700);
    EXPECT_EQ(slurp(path), "second");
  }
  // A target that is a folder cannot be replaced; the folder and its content survive.
  std::string dir = util.creatDirectoryAtDocumentPath("box");
  put(dir + "/inner.txt", "inner");
  util.saveDataOfPathURLString(dir, bytes("data"));
  EXPECT_EQ(slurp(dir + "/inner.txt"), "inner");
  // Both failed writes aimed at this folder's top level, so a temporary file left behind by either
  // would show up here.
  for (const auto& e : fs::directory_iterator(util.getAppDocumentsPath()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // Taken literally this path leads to the home folder. The save must refuse it although it begins
  // with the documents path.
  util.saveDataOfPathURLString(util.getAppDocumentsPath() + "/../escaped.txt", bytes("x"));
  EXPECT_FALSE(fs::exists(foundation().home() + "/escaped.txt"));
}

TEST_F(SystemUtility, CreatingAFolderWhereAFileStandsStillAnswersThePath) {
  put(util.getAppDocumentsPath() + "/plain", "file");
  // The answer is the path even though no folder was made, so a non-empty result does not prove
  // that a folder exists.
  EXPECT_EQ(util.creatDirectoryAtDocumentPath("plain"), util.getAppDocumentsPath() + "/plain");
  EXPECT_EQ(slurp(util.getAppDocumentsPath() + "/plain"), "file");
}

TEST_F(SystemUtility, GeneratedPathsCarryTheTimeOrTenLetters) {
  // The virtual clock starts at 2026-01-01 00:00:00 UTC.
  EXPECT_EQ(util.getRandomPicLocalPath(), util.getAppDocumentsPath() + "/1767225600.000000.jpg");
  // The name is the time with six decimals and holds no random part, so picture and video paths of
  // the same instant differ only in their extension.
  EXPECT_EQ(util.getRandomTempPicLocalPath(), util.getAppTempPath() + "1767225600.000000.jpg");
  EXPECT_EQ(util.getRandomVideoLocalPath(), util.getAppDocumentsPath() + "/1767225600.000000.mp4");
  EXPECT_EQ(util.getRandomVideoTempLocalPath(), util.getAppTempPath() + "1767225600.000000.mp4");
  std::string p = util.getRandomVideoEngListTempLocalPath();
  // Ten letters and the four characters of ".mp4" make the 14.
  ASSERT_EQ(p.size(), util.getAppTempPath().size() + 14);
  std::string name = p.substr(util.getAppTempPath().size());
  EXPECT_EQ(name.substr(10), ".mp4");
  for (char c : name.substr(0, 10)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << name;
}

TEST_F(SystemUtility, DatesInThePhonesZone) {
  // Instant 0 reads 08:00 because the starting zone is eight hours ahead of UTC. The same instant
  // gives 00:00 after the switch to UTC, so the zone is looked up on each call.
  EXPECT_EQ(util.getCurrentTimerFrom(0), "1970-01-01 08:00:00");
  foundation().setTimeZone("UTC");
  EXPECT_EQ(util.getCurrentTimerFrom(0), "1970-01-01 00:00:00");
  foundation().setTimeZone("Asia/Shanghai");

  EXPECT_EQ(util.getTimerWithTimerString("20240131235959"), "2024-01-31 23:59:59");
  // This string has 13 digits instead of 14 and the next one names month 13. Both are refused, not
  // padded or rolled over into the next year.
  EXPECT_EQ(util.getTimerWithTimerString("2024013123595"), std::nullopt);
  EXPECT_EQ(util.getTimerWithTimerString("20241331000000"), std::nullopt);
  EXPECT_EQ(util.getTimerWithTimerString(""), std::nullopt);

  auto d = util.strHoursConvertDateHours("07:30");
  ASSERT_TRUE(d);
  EXPECT_EQ(util.DateHoursConvertStrHours(*d), "07:30");
  EXPECT_EQ(util.strHoursConvertDateHours("7h30"), std::nullopt);
  auto s = util.strHoursSecondsConvertDateHours("23:59:58");
  ASSERT_TRUE(s);
  // Comparing the difference, 86398 - 27000 = 59398 seconds, shows that both parsers use the same
  // base day without fixing which day that is.
  EXPECT_EQ(s->timeIntervalSince1970() - d->timeIntervalSince1970(), (23 * 3600 + 59 * 60 + 58) - (7 * 3600 + 30 * 60));
}

TEST_F(SystemUtility, LanguageCodes) {
  // The two numberings are not interchangeable: simplified Chinese is 1 in the app and 0 for the
  // server, and English the other way round. A bare "zh" is handled like any other language, as
  // English.
  struct Case {
    const char* language;
    int own, server;
  } cases[] = {{"zh-Hans", 1, 0}, {"zh-Hant", 2, 2}, {"en", 0, 1}, {"fr", 0, 1}, {"zh", 0, 1}};
  for (const auto& c : cases) {
    setLanguage(c.language);
    EXPECT_EQ(util.judgeAPPSystemLanguage(), c.own) << c.language;
    EXPECT_EQ(util.languageTypeServer(), c.server) << c.language;
  }
}

TEST_F(SystemUtility, DPLocalizedStringUsesEnglishForLanguagesWithoutOwnTexts) {
  foundation().useScratchBundle();
  foundation().writeBundleFile("en.lproj/Localizable.strings", "\"hello\" = \"Hello\";");
  foundation().writeBundleFile("it.lproj/Localizable.strings", "\"hello\" = \"Ciao\";");
  foundation().writeBundleFile("fr.lproj/Localizable.strings", "\"hello\" = \"Bonjour\";");
  foundation().writeBundleFile("zh-Hans.lproj/Localizable.strings", "\"hello\" = \"你好\";");
  // The reset comes after the files are written, so texts looked up earlier in the bundle cannot
  // stand in for them.
  NSBundle::mainBundle().reset();
  struct Case {
    const char* language;
    // French has a strings file here and still gets the English text, so the choice does not
    // depend on which files exist. German has none and ends up the same.
    const char* text;
  } cases[] = {{"en", "Hello"}, {"it", "Ciao"}, {"zh-Hans", "你好"}, {"fr", "Hello"}, {"de", "Hello"}};
  for (const auto& c : cases) {
    setLanguage(c.language);
    EXPECT_EQ(QLKSystemUtility::DPLocalizedString("hello"), c.text) << c.language;
    // A key without a text comes back unchanged, so a missing translation shows as its key.
    EXPECT_EQ(QLKSystemUtility::DPLocalizedString("missing"), "missing") << c.language;
  }
}

TEST_F(SystemUtility, EncodeUrlEscapesReservedCharacters) {
  EXPECT_EQ(util.getEncodeurl("a-b_c.d~e"), "a-b_c.d~e");
  // The percent sign is escaped as well, so encoding a string twice changes it again.
  EXPECT_EQ(util.getEncodeurl("!*'();:@&=+$,/?%#[]"), "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
  // Escaping works on UTF-8 bytes, so one Chinese character becomes three groups, and a space
  // becomes %20, not a plus sign.
  EXPECT_EQ(util.getEncodeurl("a b\"中"), "a%20b%22%E4%B8%AD");
}

TEST_F(SystemUtility, DeviceFacts) {
  struct Case {
    const char* machine;
    // Identifiers run ahead of product names: iPhone6,1 is the 5s. One that the table does not
    // know, or an empty one, gives the lower-case "iphone".
    const char* name;
  } cases[] = {{"iPhone5,4", "iPhone 5c"},
               {"iPhone9,1", "iphone"},
               {"iPhone6,1", "iPhone 5s"},
               {"iPod3,1", "iPod Touch 3 Gen"},
               {"iPad2,7", "iPad Mini GSM+CDMA"},
               {"x86_64", "Simulator"},
               {"", "iphone"}};
  for (const auto& c : cases) EXPECT_EQ(QLKSystemUtility::deviceStringForMachine(c.machine), c.name) << c.machine;
  EXPECT_FALSE(util.getDeviceVersion().empty());
  EXPECT_EQ(util.deviceString(), QLKSystemUtility::deviceStringForMachine(util.getDeviceVersion()));
  EXPECT_GT(util.availableMemory(), 0.0);
  // The bounds are wide because the figures depend on the machine and process running the test.
  EXPECT_GT(util.usedMemory(), 1.0);
  EXPECT_LT(util.usedMemory(), 1e6);
}

TEST_F(SystemUtility, HostToAddress) {
  EXPECT_EQ(util.getIPAddressForHostString("0.0.0.0"), "0.0.0.0");
  EXPECT_EQ(util.getIPAddressForHostString("127.0.0.3"), "127.0.0.3");
  EXPECT_EQ(util.getIPAddressForHostString("localhost"), "127.0.0.1");
}

TEST_F(SystemUtility, JoinedAccessPointOfADevice) {
  struct Case {
    const char* ssid;
    bool homeIpc;
    // The number is what follows the second dash: IPC-C-A361 gives A361. IPC-AB counts as a device
    // but has no such part, while IPC-A is one character too short to count. The prefix is
    // case-sensitive.
    std::optional<std::string> number;
  } cases[] = {
      {"", false, std::nullopt},           {"IPC-A", false, std::nullopt},       {"IPC-AB", true, std::nullopt},
      {"IPC-C-A361", true, "A361"},        {"IPC-V-12345678", true, "12345678"}, {"HomeNet-5G", false, std::nullopt},
      {"ipc-C-A361", false, std::nullopt},
  };
  for (const auto& c : cases) {
    pinWifi(c.ssid);
    // An empty network name means not joined and is reported as no value, not as an empty string.
    EXPECT_EQ(util.currentPhoneConnectWithWifiSSID(), *c.ssid ? std::optional<std::string>(c.ssid) : std::nullopt);
    EXPECT_EQ(util.currentPhoneConnectWithWifiSSIDIsHomeIPC(), c.homeIpc) << c.ssid;
    EXPECT_EQ(util.getCurrentDeviceNBrNUm(), c.number) << c.ssid;
  }
}

TEST_F(SystemUtility, ReplyLegality) {
  // The fragments option is needed for the bare null below, which is not an object or array. Text
  // that fails to parse becomes a string, so a reply expected to be legal would then fail the
  // check.
  auto parse = [](const char* text) {
    return NSJSONSerialization::JSONObjectWithData(std::string(text), NSJSONReadingAllowFragments)
        .value_or(Json::Value("unparsed"));
  };
  struct Case {
    const char* reply;
    // The results fit reading rt as an integer that must be 0: a missing rt, "abc" and 0.5 all
    // come to 0 and pass, while "1", -1 and the out-of-range 1e300 do not. A reply that is not an
    // object is refused.
    bool legal;
  } cases[] = {{"{}", true},
               {R"({"rt":0})", true},
               {R"({"rt":"0"})", true},
               {R"({"rt":"1"})", false},
               {R"({"rt":-1})", false},
               {R"({"rt":"abc"})", true},
               {R"({"rt":0.5})", true},
               {R"({"rt":1e300})", false},
               {"[1]", false},
               {"null", false}};
  for (const auto& c : cases) EXPECT_EQ(util.JudgeGetDictionIsLegal(parse(c.reply)), c.legal) << c.reply;
  EXPECT_TRUE(util.judgeDictionIsNil(Json::Value()));
  EXPECT_FALSE(util.judgeDictionIsNil(Json::Value(Json::objectValue)));
}

// The keys are 20, 4 and 80 bytes long. SHA-1 works on 64-byte blocks, so the first two are
// padded, while the 80-byte key has to be hashed before use.
TEST(CloudAddress, HmacSha1MatchesRfc2202) {
  auto hex = [](const std::vector<uint8_t>& d) { return tv::toHex(d.data(), d.size()); };
  EXPECT_EQ(hex(tv::uikit::hmacSha1(std::string(20, '\x0b'), "Hi There")), "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(hex(tv::uikit::hmacSha1("Jefe", "what do ya want for nothing?")),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(hex(tv::uikit::hmacSha1(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

// The path is signed with its plain space but appears in the address as %20, and escaping it
// before signing would give another signature. The Base64 signature ends in an equals sign, which
// the query carries as %3D.
TEST_F(SystemUtility, CloudAddressIsASignedPlainGet) {
  // Expires = now (1767225600) + 6000; the string signed is "GET\n\n\n1767231600\n/alarm-bucket/2024/07/pic 1.jpg".
  EXPECT_EQ(QLKSystemUtility::getCloudDeviceInfoWithCshost("oss-cn.example.com", "AKID", "secret-key", "alarm-bucket",
                                                           "/2024/07/pic 1.jpg"),
            "https://alarm-bucket.oss-cn.example.com/2024/07/pic%201.jpg?OSSAccessKeyId=AKID&Expires=1767231600"
            "&Signature=ziU8l0HnUbqjpuampNl8Fmd6pQM%3D");
  // A scheme already in the host is kept, its trailing slash is dropped, the bucket goes in front
  // of the host name and the object gets its leading slash. The host above had no scheme and got
  // https.
  std::string plain = QLKSystemUtility::getCloudDeviceInfoWithCshost("http://h.example.com/", "", "", "b", "o");
  // A search backwards from position 0 matches only at the start, so this checks the prefix and
  // leaves the signature open.
  EXPECT_EQ(plain.rfind("http://b.h.example.com/o?OSSAccessKeyId=&Expires=1767231600&Signature=", 0), 0u) << plain;
  EXPECT_FALSE(QLKSystemUtility::getCloudDeviceInfoWithCshost("", "", "", "", "").empty());
}

}  // namespace
