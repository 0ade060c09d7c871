// The application's string tables (resources/<language>.lproj/Localizable.strings): each reads whole, the three
// hold the same keys, every entry keeps the English entry's placeholders in their order, no entry holds a printf
// conversion (only "%@", which the screens fill), and every key the code
// looks up by a literal has an entry in each; a failure names the key and the table. With the phone in each
// Chinese table, a journey finds every text it looks up and shows no key in place of a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/localization.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_SOURCE_DIR
namespace {

namespace fs = std::filesystem;

const char* const kTables[] = {"en", "zh-Hans", "zh-Hant"};

std::string fileText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Table {
  std::map<std::string, std::string> entries;
  std::string error;  // empty when the whole file read
};

Table readTable(const std::string& language) {
  Table t;
  const fs::path path = fs::path(TOLLIVANE_SOURCE_DIR) / "resources" / (language + ".lproj") / "Localizable.strings";
  if (!fs::is_regular_file(path))
    t.error = "no file " + path.string();
  else if (!tv::parseStringsTable(fileText(path), t.entries, &t.error) && t.error.empty())
    t.error = "damaged";
  return t;
}

const std::map<std::string, Table>& tables() {
  static const std::map<std::string, Table> all = [] {
    std::map<std::string, Table> m;
    for (const char* language : kTables) m[language] = readTable(language);
    return m;
  }();
  return all;
}

std::vector<std::string> placeholders(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& p : tv::formatPlaceholders(text)) out.push_back(text.substr(p.at, p.length));
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
  return out.empty() ? "none" : out;
}

// --- Keys the code looks up by a literal ---------------------------------------------------------------------

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// Names of the functions a source file defines that only hand their argument to NSLocalizedString (the screens'
// T, L and text), in the one-line form the code writes them:
//   std::string T(const std::string& key) { return NSLocalizedString(key); }
std::set<std::string> lookUpWrappersIn(const std::string& source) {
  std::set<std::string> names;
  const std::string marker = "return NSLocalizedString(";
  for (size_t at = source.find(marker); at != std::string::npos; at = source.find(marker, at + 1)) {
    const size_t lineStart = source.rfind('\n', at) == std::string::npos ? 0 : source.rfind('\n', at) + 1;
    const size_t argEnd = source.find(')', at);
    const size_t brace = source.rfind('{', at);
    if (argEnd == std::string::npos || brace == std::string::npos || brace < lineStart) continue;
    const std::string arg = squeezed(source.substr(at + marker.size(), argEnd - at - marker.size()));
    if (squeezed(source.substr(argEnd, source.find('}', argEnd) - argEnd)) != ");") continue;
    std::string head = squeezed(source.substr(lineStart, brace - lineStart));
    if (head.size() > 5 && head.compare(head.size() - 5, 5, "const") == 0) head.resize(head.size() - 5);
    const size_t open = head.rfind('(');
    if (head.empty() || head.back() != ')' || open == std::string::npos) continue;
    const std::string param = head.substr(open + 1, head.size() - open - 2);
    if (param != "conststd::string&" + arg && param != "constchar*" + arg && param != "std::string" + arg) continue;
    // The name stands before the parameter list's bracket in the line as written.
    size_t nameEnd = source.rfind('(', brace);
    if (nameEnd == std::string::npos || nameEnd < lineStart) continue;
    while (nameEnd > lineStart && std::isspace(static_cast<unsigned char>(source[nameEnd - 1]))) --nameEnd;
    size_t nameStart = nameEnd;
    while (nameStart > lineStart && identifierChar(source[nameStart - 1])) --nameStart;
    if (nameStart < nameEnd) names.insert(source.substr(nameStart, nameEnd - nameStart));
  }
  return names;
}

// The project headers `source` includes, without ".h" ("app/x/Ui").
std::vector<std::string> includedHeaders(const std::string& source) {
  std::vector<std::string> out;
  const std::string marker = "#include \"";
  for (size_t at = source.find(marker); at != std::string::npos; at = source.find(marker, at + 1)) {
    const size_t end = source.find('"', at + marker.size());
    if (end == std::string::npos) break;
    const std::string path = source.substr(at + marker.size(), end - at - marker.size());
    if (path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0) out.push_back(path.substr(0, path.size() - 2));
  }
  return out;
}

void skipSpace(const std::string& s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// A string literal at `i` into `out`, `i` then after it; false (and `i` kept) when none starts there.
bool readLiteral(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  std::string text;
  for (size_t j = i + 1; j < s.size() && s[j] != '\n'; ++j) {
    if (s[j] == '"') {
      out = text;
      i = j + 1;
      return true;
    }
    if (s[j] == '\\' && j + 1 < s.size()) ++j;
    text += s[j];
  }
  return false;
}

// Where the bracket closing the one just before `i` is, or npos (within a statement's length).
size_t closingBracket(const std::string& s, size_t i, size_t* lastChoice) {
  int depth = 0;
  *lastChoice = std::string::npos;
  for (size_t end = std::min(s.size(), i + 400); i < end; ++i) {
    std::string ignored;
    if (readLiteral(s, i, ignored))
      --i;
    else if (s[i] == '(')
      ++depth;
    else if (s[i] == ')' && depth-- == 0)
      return i;
    else if (s[i] == '?' && depth == 0)
      *lastChoice = i;
    else if (s[i] == ';')
      break;
  }
  return std::string::npos;
}

// The keys `source` passes as a literal to NSLocalizedString (first argument) or to one of `wrappers` (only
// argument), or as either literal of a choice (`T(cat ? "a" : "b")`); calls on an object (`x.text("...")`,
// `p->L("...")`) and lines commented out are not look-ups.
void literalLookUps(const std::string& source, const std::set<std::string>& wrappers,
                    const std::function<void(const std::string&)>& found) {
  std::set<std::string> names = wrappers;
  names.insert("NSLocalizedString");
  for (const auto& name : names) {
    const std::string call = name + "(";
    for (size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
      if (at > 0 && (identifierChar(source[at - 1]) || source[at - 1] == '.' || source[at - 1] == '>')) continue;
      const size_t lineStart = source.rfind('\n', at) == std::string::npos ? 0 : source.rfind('\n', at) + 1;
      if (source.substr(lineStart, at - lineStart).find("//") != std::string::npos) continue;
      size_t i = at + call.size(), choice = std::string::npos;
      skipSpace(source, i);
      std::string key, other;
      if (readLiteral(source, i, key)) {
        skipSpace(source, i);
        const bool more = name == "NSLocalizedString" && i < source.size() && source[i] == ',';
        if ((i < source.size() && source[i] == ')') || more) found(key);
        continue;
      }
      const size_t close = closingBracket(source, i, &choice);
      if (close == std::string::npos || choice == std::string::npos) continue;
      i = choice + 1;
      skipSpace(source, i);
      if (!readLiteral(source, i, key)) continue;
      skipSpace(source, i);
      if (i >= source.size() || source[i] != ':') continue;
      skipSpace(source, ++i);
      if (!readLiteral(source, i, other)) continue;
      skipSpace(source, i);
      if (i != close) continue;
      found(key);
      found(other);
    }
  }
}

// Every key the sources below `root` (app/, sdk/, platform/; not their tests, benches or fuzz targets) look up
// by a literal, with the first file that does. A file's wrappers are its own and those defined beside a header
// it includes (app/x/Ui.h -> app/x/Ui.cpp).
std::map<std::string, std::string> literalKeys(const fs::path& root) {
  std::map<std::string, std::string> sources;  // path below root -> text
  for (const char* top : {"app", "sdk", "platform"}) {
    std::error_code ec;
    if (!fs::is_directory(root / top, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root / top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name == "bench" || name == "fuzz")) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (it->is_regular_file() && (ext == ".cpp" || ext == ".h"))
        sources[fs::relative(it->path(), root).string()] = fileText(it->path());
    }
  }
  std::map<std::string, std::set<std::string>> wrappers;
  for (const auto& [path, text] : sources) wrappers[path] = lookUpWrappersIn(text);
  std::map<std::string, std::string> keys;
  for (const auto& [path, text] : sources) {
    std::set<std::string> names = wrappers[path];
    for (const auto& header : includedHeaders(text)) {
      auto beside = wrappers.find(header + ".cpp");
      if (beside != wrappers.end()) names.insert(beside->second.begin(), beside->second.end());
    }
    literalLookUps(text, names, [&, p = path](const std::string& key) { keys.try_emplace(key, p); });
  }
  return keys;
}

// --- The tables ---------------------------------------------------------------------------------------------

TEST(StringTables, EachTableReadsWhole) {
  for (const auto& [language, table] : tables()) {
    EXPECT_EQ(table.error, "") << language << ": the table stops being read there, and its later keys show raw";
    EXPECT_GT(table.entries.size(), 100u) << language;
  }
}

TEST(StringTables, EveryTableHoldsEveryKeyOfTheOthers) {
  std::map<std::string, std::string> everyKey;  // key -> a table that has it
  for (const auto& [language, table] : tables())
    for (const auto& [key, text] : table.entries) everyKey.try_emplace(key, language);
  for (const auto& [key, holder] : everyKey)
    for (const auto& [language, table] : tables())
      EXPECT_TRUE(table.entries.count(key)) << language << " lacks \"" << key << "\" (" << holder << " has it)";
}

// A text that trails off writes its ellipsis one way in every table: the one character "…", never three dots.
TEST(StringTables, EveryEllipsisIsTheOneCharacter) {
  for (const auto& [language, table] : tables())
    for (const auto& [key, text] : table.entries)
      EXPECT_EQ(text.find(".."), std::string::npos) << language << " \"" << key << "\": " << text;
}

TEST(StringTables, EachEntryKeepsTheEnglishPlaceholdersInTheirOrder) {
  const auto& english = tables().at("en").entries;
  for (const auto& [language, table] : tables()) {
    for (const auto& [key, text] : table.entries) {
      // The screens fill placeholders in the order they come: a positional form would show as written.
      for (const auto& p : placeholders(text))
        EXPECT_EQ(p.find('$'), std::string::npos)
            << language << " \"" << key << "\": " << p << " is positional; keep the English order instead";
      auto en = english.find(key);
      if (en == english.end() || language == "en") continue;
      EXPECT_EQ(placeholders(text), placeholders(en->second))
          << language << " \"" << key << "\" has the placeholders " << joined(placeholders(text))
          << " where the English entry has " << joined(placeholders(en->second));
    }
  }
}

// The screens fill a table text's "%@" with their values and never hand a text to printf: a conversion such as
// "%d" or "%s" would show as written at best, and read arguments that were never passed where code used it as a
// format. So "%@" is the one placeholder a table holds.
TEST(StringTables, NoEntryHoldsAPrintfConversion) {
  for (const auto& [language, table] : tables())
    for (const auto& [key, text] : table.entries)
      for (const auto& p : placeholders(text))
        EXPECT_EQ(p, "%@") << language << " \"" << key << "\": " << p
                           << " is a printf conversion; write \"%@\", which the screens fill";
}

TEST(StringTables, EveryKeyTheCodeLooksUpByALiteralHasAnEntryInEachTable) {
  const auto keys = literalKeys(TOLLIVANE_SOURCE_DIR);
  ASSERT_GT(keys.size(), 100u) << "the sources were not found below " << TOLLIVANE_SOURCE_DIR;
  for (const auto& [key, file] : keys)
    for (const auto& [language, table] : tables())
      EXPECT_TRUE(table.entries.count(key)) << language << " lacks \"" << key << "\", looked up in " << file;
}

// The scan finds what the code looks up, through NSLocalizedString and through a file's own wrappers or those
// beside a header it includes, and nothing else.
TEST(StringTables, TheScanFindsLookUpsThroughTheWrappersItKnows) {
  tk::TempDir dir;
  const fs::path root = dir.path();
  auto write = [&](const std::string& path, const std::string& text) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  };
  write("app/feat/Ui.h", "std::string L(const std::string& key);\n");
  write("app/feat/Ui.cpp",
        "std::string L(const std::string& key) { return NSLocalizedString(key); }\n"
        "void a() { show(NSLocalizedString(\"direct\", \"a comment\")); }\n");
  write("app/feat/Page.cpp",
        "#include \"app/feat/Ui.h\"\n"
        "void b() { label->setText(L(\"through_header\")); feat::L(\"qualified\"); }\n"
        "void c() { text(\"not_a_wrapper_here\"); obj.L(\"member_call\"); L(\"two\", 2); }\n"
        "void f(bool cat) { L(cat ? \"choice_a\" : \"choice_b\"); L(f(x) ? \"a\" + s : \"b\"); }\n"
        "// L(\"commented_out\")\n");
  write("app/other/Own.cpp",
        "namespace { std::string text(const char* k) { return NSLocalizedString(k); } }\n"
        "void d() { text(\"own_wrapper\"); L(\"no_header_no_wrapper\"); }\n");
  write("app/feat/tests/page_test.cpp", "void e() { NSLocalizedString(\"in_a_test\"); }\n");
  std::set<std::string> found;
  for (const auto& [key, file] : literalKeys(root)) found.insert(key);
  EXPECT_EQ(found,
            (std::set<std::string>{"direct", "through_header", "qualified", "own_wrapper", "choice_a", "choice_b"}));
}

// --- A journey with the phone in Chinese ----------------------------------------------------------------------

#ifdef TOLLIVANE_DEMO_PROGRAM
// The phone's language for the demo program started from this process, put back afterwards.
class ScopedPhoneLanguage {
 public:
  explicit ScopedPhoneLanguage(const std::string& language) {
    const char* v = std::getenv("TOLLIVANE_LANGUAGE");
    if (v) saved_ = v;
    setenv("TOLLIVANE_LANGUAGE", language.c_str(), 1);
  }
  ~ScopedPhoneLanguage() {
    if (saved_)
      setenv("TOLLIVANE_LANGUAGE", saved_->c_str(), 1);
    else
      unsetenv("TOLLIVANE_LANGUAGE");
  }
  ScopedPhoneLanguage(const ScopedPhoneLanguage&) = delete;
  ScopedPhoneLanguage& operator=(const ScopedPhoneLanguage&) = delete;

 private:
  std::optional<std::string> saved_;
};

class ChineseJourney : public ::testing::TestWithParam<const char*> {};

// The home list, its device pop-up, the Me tab and the settings centre (scripts/steps/languages.steps) in each
// Chinese table: every text the screens look up is in the table, the shots show the table's texts, and no shot
// shows a key in place of its text.
TEST_P(ChineseJourney, ShowsTheTablesTextsAndNoKey) {
  const std::string language = GetParam();
  const auto& table = tables().at(language).entries;
  ScopedPhoneLanguage phone(language);
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM,
                                           TOLLIVANE_SOURCE_DIR "/scripts/steps/languages.steps", dir.path(), "", 180);
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_EQ(tk::readFileText(run.shots + "/missing-texts.txt"), "") << "keys looked up with no " << language << " text";
  const struct {
    const char* shot;
    std::vector<const char*> keys;  // keys whose texts the shot shows
  } shots[] = {{"home", {"device_list", "homeDevice", "catDevice", "ProductManagementOnline", "MyDevice", "MyCenter"}},
               {"popup", {"DEMOHOME_moreBtn_alarm_list", "playbacktitle", "DEMOHOME_moreBtn_share", "deviceSetting"}},
               {"me", {"my_picture", "my_help", "aboutOur", "setting_center"}},
               {"settings", {"tips_mobile_net", "tips_msg_push_funtion", "tips_clear_cache"}}};
  for (const auto& s : shots) {
    const std::string json = run.shots + "/" + s.shot + ".json";
    for (const char* key : s.keys) EXPECT_TRUE(tk::shotShows(json, table.at(key))) << s.shot << ": " << key;
    for (const auto& v : tk::shotViews(json)) {
      const std::string text = v["text"].asString();
      auto entry = table.find(text);
      EXPECT_FALSE(entry != table.end() && entry->second != text) << s.shot << " shows the key \"" << text << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ChineseJourney, ::testing::Values("zh-Hans", "zh-Hant"));
#endif

}  // namespace
#endif
