// The demo program's options as a newcomer meets them: `--help` lists every option and environment setting the
// program takes, the README's table is the same list with the same words, and each option listed is one the
// program takes (the explorer's among them), so neither the README nor the help names a flag that is refused, and
// no option or setting is taken that neither names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#if defined(TOLLIVANE_DEMO_PROGRAM) && defined(TOLLIVANE_SOURCE_DIR)
namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

using DemoRun = tk::ProgramRun;

// The demo program with `args` (shell words), bounded to 60 s, with no display, so nothing it does opens a window.
DemoRun runDemo(const std::string& args) {
  tk::TempDir dir;
  return tk::runWithoutDisplay(TOLLIVANE_DEMO_PROGRAM, args, dir.path(), 60);
}

// One entry of a list: "--seconds" with "N" and what it does; a setting keeps its name ("TOLLIVANE_LANGUAGE").
struct Entry {
  std::string value;
  std::string help;
};
using Entries = std::map<std::string, Entry>;

// "--seconds N" or "TOLLIVANE_AUDIO=null" split into the name and the value.
void splitName(const std::string& left, std::string& name, std::string& value) {
  const size_t cut = left.rfind("--", 0) == 0 ? left.find(' ') : left.find('=');
  name = left.substr(0, cut);
  value = cut == std::string::npos ? "" : left.substr(cut + 1);
}

// The lines of --help under "options:" and "environment:": "  NAME [VALUE]  what it does".
Entries helpEntries(const std::string& help, std::vector<std::string>& problems) {
  Entries e;
  std::istringstream in(help);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    if (line == "options:" || line == "environment:") {
      inList = true;
      continue;
    }
    if (line.empty()) inList = false;
    if (!inList || line.rfind("  ", 0) != 0) continue;
    const size_t gap = line.find("  ", 2);
    if (gap == std::string::npos) {
      problems.push_back("a help line without its text: " + line);
      continue;
    }
    std::string name, value;
    splitName(line.substr(2, gap - 2), name, value);
    std::string text = line.substr(gap);
    text.erase(0, text.find_first_not_of(' '));
    if (e.count(name)) problems.push_back("listed twice in --help: " + name);
    e[name] = {value, text};
  }
  return e;
}

// The README's table of the demo program's options and settings: the rows whose first cell is one option or
// setting in backticks ("| `--seconds N` | ... |"), a `\|` in a cell standing for "|".
Entries readmeEntries(const std::string& readme, std::vector<std::string>& problems) {
  Entries e;
  const size_t at = readme.find("\n| option or setting | what it does |");
  if (at == std::string::npos) {
    problems.push_back("the README has no table headed \"| option or setting | what it does |\"");
    return e;
  }
  std::istringstream in(readme.substr(at + 1));
  std::string line;
  std::getline(in, line);  // the header
  std::getline(in, line);  // |---|---|
  auto unescape = [](std::string s) {
    // The backslash goes; the bar stays (an erase, as GCC 12 warns of an overlapping copy in replace here).
    for (size_t i = 0; (i = s.find("\\|", i)) != std::string::npos; ++i) s.erase(i, 1);
    return s;
  };
  while (std::getline(in, line) && line.rfind("| `", 0) == 0) {
    const size_t close = line.find("` | ", 3);
    if (close == std::string::npos || line.size() < close + 6 || line.compare(line.size() - 2, 2, " |") != 0) {
      problems.push_back("a README row not of the form | `NAME` | text |: " + line);
      continue;
    }
    std::string name, value;
    splitName(unescape(line.substr(3, close - 3)), name, value);
    if (e.count(name)) problems.push_back("listed twice in the README: " + name);
    e[name] = {value, unescape(line.substr(close + 4, line.size() - close - 6))};
  }
  return e;
}

// The flag that starts at `at` in `text` ("--name": letters, digits and hyphens), empty when none does.
std::string flagAt(const std::string& text, size_t at) {
  if (text.compare(at, 2, "--") != 0 || at + 2 >= text.size() || !std::islower(uint8_t(text[at + 2]))) return "";
  size_t end = at + 2;
  while (end < text.size() &&
         (std::islower(uint8_t(text[end])) || std::isdigit(uint8_t(text[end])) || text[end] == '-'))
    ++end;
  return text.substr(at, end - at);
}

// Every flag that follows `marker` in `text` (`a == "--steps"` after `a == "`).
std::set<std::string> flagsAfter(const std::string& text, const std::string& marker) {
  std::set<std::string> flags;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
    if (const std::string f = flagAt(text, at + marker.size()); !f.empty()) flags.insert(f);
  return flags;
}

// The options a script's own parsing takes: the flags of its case labels ("  --seeds) ...", "--help|-h)"), of its
// tests of an argument (`[ "$a" = --help ]`) and of its comparisons (`argv[0] == "--show"`).
std::set<std::string> scriptFlags(const std::string& source) {
  std::set<std::string> flags = flagsAfter(source, " = ");
  for (const auto& f : flagsAfter(source, "== \"")) flags.insert(f);
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t");
    const size_t close = line.find(')');
    if (first == std::string::npos || close == std::string::npos || line.compare(first, 2, "--") != 0) continue;
    std::istringstream labels(line.substr(first, close - first));
    std::string label;
    bool caseLabel = true;
    std::set<std::string> found;
    while (std::getline(labels, label, '|')) {
      if (flagAt(label, 0) == label)
        found.insert(label);
      else if (label != "-h")
        caseLabel = false;
    }
    if (caseLabel) flags.insert(found.begin(), found.end());
  }
  return flags;
}

// The lines of a script that run: neither comments nor blank, and outside its here-documents (`<<'EOF'` to
// `EOF`) and its triple-quoted texts, trimmed. A help text made of the script's own comments that runs past them
// prints one of these.
std::set<std::string> codeLines(const std::string& source) {
  std::set<std::string> code;
  std::istringstream in(source);
  std::string line, endOfText;
  bool first = true;
  while (std::getline(in, line)) {
    const size_t a = line.find_first_not_of(" \t");
    const std::string trimmed = a == std::string::npos ? "" : line.substr(a, line.find_last_not_of(" \t") - a + 1);
    if (std::exchange(first, false)) continue;  // the #! line
    if (!endOfText.empty()) {
      if (trimmed == endOfText || (endOfText == "\"\"\"" && trimmed.find(endOfText) != std::string::npos))
        endOfText.clear();
      continue;
    }
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (const size_t q = trimmed.find("\"\"\""); q != std::string::npos) {
      if (trimmed.find("\"\"\"", q + 3) == std::string::npos) endOfText = "\"\"\"";
      continue;
    }
    code.insert(trimmed);
    if (const size_t h = trimmed.find("<<"); h != std::string::npos && trimmed.compare(h, 3, "<<<") != 0) {
      size_t w = h + 2;
      while (w < trimmed.size() && (trimmed[w] == '-' || trimmed[w] == '\'' || trimmed[w] == '"')) ++w;
      size_t e = w;
      while (e < trimmed.size() && (std::isalnum(uint8_t(trimmed[e])) || trimmed[e] == '_')) ++e;
      endOfText = trimmed.substr(w, e - w);
    }
  }
  return code;
}

TEST(DemoOptions, TheReadmesTableIsTheHelpsList) {
  const DemoRun help = runDemo("--help");
  ASSERT_EQ(help.exitCode, 0) << help.out << help.err;
  EXPECT_EQ(help.out.find("account server"), std::string::npos) << "--help started the world:\n" << help.out;
  std::vector<std::string> problems;
  const Entries listed = helpEntries(help.out, problems);
  const Entries readme = readmeEntries(readText(std::string(TOLLIVANE_SOURCE_DIR) + "/README.md"), problems);
  EXPECT_TRUE(listed.count("--headless") && listed.count("--help") && listed.count("TOLLIVANE_LANGUAGE")) << help.out;
  for (const auto& [name, entry] : listed) {
    auto it = readme.find(name);
    if (it == readme.end()) {
      problems.push_back("the program takes " + name + ", which the README's table does not name");
      continue;
    }
    if (it->second.value != entry.value)
      problems.push_back(name + " takes \"" + entry.value + "\" in --help, \"" + it->second.value + "\" in the README");
    if (it->second.help != entry.help)
      problems.push_back(name + " reads in --help:\n    " + entry.help + "\n  in the README:\n    " + it->second.help);
  }
  for (const auto& [name, entry] : readme)
    if (!listed.count(name)) problems.push_back("the README names " + name + ", which the program does not take");
  for (const auto& p : problems) ADD_FAILURE() << p;
}

// Every option --help lists is taken: followed by a refused option (or given an empty value) the program stops
// before anything starts, with a reason that is not the listed option being unknown.
TEST(DemoOptions, EveryListedOptionIsTaken) {
  const DemoRun help = runDemo("--help");
  ASSERT_EQ(help.exitCode, 0);
  std::vector<std::string> problems;
  const Entries listed = helpEntries(help.out, problems);
  int options = 0;
  for (const auto& [name, entry] : listed) {
    if (name.rfind("--", 0) != 0 || name == "--help") continue;
    ++options;
    const DemoRun r = runDemo(name + (entry.value.empty() ? "" : " ''") + " --no-such-option");
    EXPECT_EQ(r.exitCode, 2) << name << ": " << r.out << r.err;
    EXPECT_EQ(r.err.find("unknown option " + name), std::string::npos) << name << " is refused:\n" << r.err;
    EXPECT_EQ(r.out.find("account server"), std::string::npos) << name << ": the world started:\n" << r.out;
  }
  EXPECT_GT(options, 20);
  // The refusal names the option it does not know, so the probe above tells a listed option from an unknown one.
  const DemoRun unknown = runDemo("--no-such-option");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown option --no-such-option"), std::string::npos) << unknown.err;
  for (const auto& p : problems) ADD_FAILURE() << p;
}

// What the sources take is listed: every option the demo program's and the explorer's parsers compare an argument
// with, and every TOLLIVANE_ setting the application's own folders read (tests, benches, fuzz targets and the test
// kit left out), but the four a demo run replaces with its own.
TEST(DemoOptions, EveryOptionAndSettingTheSourcesTakeIsListed) {
  const DemoRun help = runDemo("--help");
  ASSERT_EQ(help.exitCode, 0);
  std::vector<std::string> problems;
  const Entries listed = helpEntries(help.out, problems);
  const std::string root = TOLLIVANE_SOURCE_DIR;
  size_t compared = 0;
  for (const char* file : {"/app/shell/launch/demo_main.cpp", "/app/shell/launch/explore.cpp"}) {
    const std::string text = readText(root + file);
    ASSERT_FALSE(text.empty()) << file;
    for (const auto& flag : flagsAfter(text, "a == \"")) {
      ++compared;
      if (!listed.count(flag)) problems.push_back(std::string(file) + " takes " + flag + ", unlisted");
    }
  }
  EXPECT_GT(compared, 20u) << "the scan of the parsers found too little";
  // A demo run has a sandbox, a key folder and a servers file of its own and keeps out of the Secret Service.
  const std::set<std::string> replaced = {"TOLLIVANE_HOME", "TOLLIVANE_KEYS", "TOLLIVANE_SECRET_SERVICE",
                                          "TOLLIVANE_SERVERS"};
  tk::TempDir dir;
  const std::string found = dir.file("settings.txt");
  const std::string command = "cd '" + root +
                              "' && grep -rhoE --include='*.cpp' --include='*.h' "
                              "'(getenv|env)\\(\"TOLLIVANE_[A-Z0-9_]+\"\\)' app platform sdk BizAccSDK connectlib "
                              "qlmsdk VtlSDK QLKPlayerSDK NPlayer QDEC05 QEDC04 Qmp4pkg libObss "
                              "--exclude-dir=tests --exclude-dir=bench --exclude-dir=fuzz > '" +
                              found + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream in(readText(found));
  std::string use;
  std::set<std::string> settings;
  while (std::getline(in, use)) settings.insert(use.substr(use.find('"') + 1, use.rfind('"') - use.find('"') - 1));
  EXPECT_TRUE(settings.count("TOLLIVANE_LANGUAGE")) << "the scan found nothing";
  for (const auto& s : settings)
    if (!listed.count(s) && !replaced.count(s)) problems.push_back(s + " is read but not listed");
  for (const auto& p : problems) ADD_FAILURE() << p;
}

// Every script is named in the README's layout and answers --help at once, building nothing, with no line of its
// code, listing every option its own parsing takes (a case label or a comparison with the argument): scripts/run
// with the program's list, scripts/bench with its benches.
TEST(ScriptHelp, EveryScriptListsTheOptionsItTakesWithoutBuilding) {
  const std::string root = TOLLIVANE_SOURCE_DIR;
  // Every program in scripts/ (a file that starts with "#!"), so a new script is held to it too.
  std::set<std::string> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/scripts"))
    if (entry.is_regular_file() && readText(entry.path().string()).rfind("#!", 0) == 0)
      scripts.insert(entry.path().filename().string());
  for (const char* known : {"run", "test", "bench", "fuzz", "setup", "explore"})
    EXPECT_TRUE(scripts.count(known)) << "scripts/" << known << " was not found";
  // The README's layout names each of them in its scripts/ row.
  const std::string readme = readText(root + "/README.md");
  const size_t row = readme.find("\n| `scripts/` |");
  ASSERT_NE(row, std::string::npos) << "the README's layout has no scripts/ row";
  const std::string scriptsRow = readme.substr(row + 1, readme.find('\n', row + 1) - row - 1);
  for (const std::string& script : scripts)
    EXPECT_NE(scriptsRow.find("`" + script + "`"), std::string::npos)
        << "the README's layout does not name scripts/" << script << ":\n"
        << scriptsRow;
  for (const std::string& script : scripts) {
    tk::TempDir dir;
    const std::string out = dir.file("out.txt");
    // From a folder of its own, bounded: a script that set out to build would take minutes.
    const std::string command =
        "cd '" + dir.path() + "' && timeout 30 '" + root + "/scripts/" + script + "' --help > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string printed = readText(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << ":\n" << printed;
    EXPECT_EQ(printed.find("Building"), std::string::npos) << script << " built:\n" << printed;
    const std::string source = readText(root + "/scripts/" + script);
    const std::set<std::string> code = codeLines(source);
    std::istringstream printedLines(printed);
    for (std::string line; std::getline(printedLines, line);) {
      const size_t a = line.find_first_not_of(" \t");
      if (a != std::string::npos && code.count(line.substr(a, line.find_last_not_of(" \t") - a + 1)))
        ADD_FAILURE() << script << " --help prints a line of its code: " << line;
    }
    int found = 0;
    for (const auto& flag : scriptFlags(source)) {
      if (flag == "--help") continue;
      ++found;
      EXPECT_NE(printed.find(flag), std::string::npos) << script << " takes " << flag << ", unlisted:\n" << printed;
    }
    const std::string name = script;
    if (name == "test") {
      EXPECT_GE(found, 3) << "the scan of scripts/test found too little";
    } else if (name == "run") {
      EXPECT_NE(printed.find("--print-world"), std::string::npos) << printed;
    } else if (name == "bench") {
      EXPECT_NE(printed.find("bench_device_stack"), std::string::npos) << printed;
    }
  }
}

}  // namespace
#endif
