// The demo program's options as a newcomer meets them: `--help` lists every option and environment setting the
// program takes, the README's table is the same list with the same words, and each option listed is one the
// program takes (the explorer's among them), so neither the README nor the help names a flag that is refused, and
// no option or setting is taken that neither names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
// kit left out), but the four a demo run replaces with its own; and every such setting is checked.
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
  // And each is checked before a program starts (setting_checks.cpp), so a value it cannot take is told, not taken.
  const std::string checks = readText(root + "/app/shell/launch/setting_checks.cpp");
  ASSERT_FALSE(checks.empty());
  for (const auto& s : settings)
    if (checks.find("\"" + s + "\"") == std::string::npos) problems.push_back(s + " is read but not checked");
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

// A script run from a folder of its own, bounded, with stand-ins for what would install or build: `cmake` (its
// call marks the run as one that set out to build, and ends it) and `dpkg-query` (every package installed).
struct ScriptRun {
  int status = -1;
  std::string out, err;
  bool built = false;  // it got as far as the build
};
ScriptRun runScript(const std::string& script, const std::string& args, const tk::TempDir& dir,
                    const std::string& env = "") {
  const std::string stubs = dir.file("stubs"), marker = dir.file("built");
  std::filesystem::create_directories(stubs);
  std::ofstream(stubs + "/cmake") << "#!/bin/sh\necho \"$@\" >> '" << marker << "'\nexit 97\n";
  std::ofstream(stubs + "/dpkg-query") << "#!/bin/sh\necho 'install ok installed'\n";
  for (const char* stub : {"/cmake", "/dpkg-query"})
    std::filesystem::permissions(stubs + stub, std::filesystem::perms::owner_all);
  std::filesystem::remove(marker);
  const std::string out = dir.file("script-out.txt"), err = dir.file("script-err.txt");
  const std::string command = "cd '" + dir.path() + "' && env PATH='" + stubs + ":" + std::getenv("PATH") + "' " + env +
                              " timeout 60 '" + script + "' " + args + " > '" + out + "' 2> '" + err + "'";
  const int status = std::system(command.c_str());
  ScriptRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readText(out);
  r.err = readText(err);
  r.built = std::filesystem::exists(marker);
  return r;
}

// The refusal a program or a script printed: its first line without the name that leads it ("run: ",
// "tollivane_demo: ") and the pointer to its help that ends it.
std::string refusal(const std::string& err, const std::string& lead) {
  std::string line = err.substr(0, err.find('\n'));
  if (line.rfind(lead, 0) == 0) line.erase(0, lead.size());
  if (const size_t help = line.find(" ("); help != std::string::npos && line.find("--help", help) != std::string::npos)
    line.resize(help);
  return line;
}

// scripts/run refuses at once, building nothing, what the program refuses before it starts anything, in the same
// words: both check the command line by the options table's rules. Before, the script checked the options' names
// alone, so a bad value or a stray word was told only after the build (7 minutes in a fresh clone), and a folder
// given for --steps or --explore-replay ended the program in an uncaught exception (the replay after its world
// stood, leaving its sandbox, a key and the world behind).
TEST(DemoOptions, TheScriptAndTheProgramRefuseTheSameMistakesBeforeAnythingStarts) {
  tk::TempDir dir;
  const std::string steps = dir.file("a.steps"), folder = dir.file("folder"), missing = dir.file("missing.steps");
  std::ofstream(steps) << "wait 1\n";
  std::filesystem::create_directories(folder);
  const struct {
    std::string args;
    std::string refused;  // empty: taken
  } cases[] = {
      {"--seconds abc", "--seconds wants a number above 0 and at most 86400, not \"abc\""},
      {"--seconds 0", "--seconds wants a number above 0 and at most 86400, not \"0\""},
      {"--seconds 86401", "--seconds wants a number above 0 and at most 86400, not \"86401\""},
      {"--seconds", "--seconds needs a value"},
      {"--wifi-method 5", "--wifi-method wants 0, 1, 2, 6 or 8, not \"5\""},
      {"--phone-time 2024-04-31T10:00",
       "--phone-time wants a UTC time as YYYY-MM-DDTHH:MM[:SS], not \"2024-04-31T10:00\""},
      {"--phone-time 2024-4-30T10:00",
       "--phone-time wants a UTC time as YYYY-MM-DDTHH:MM[:SS], not \"2024-4-30T10:00\""},
      {"--phone-time 2024-04-30T24:00",
       "--phone-time wants a UTC time as YYYY-MM-DDTHH:MM[:SS], not \"2024-04-30T24:00\""},
      {"--phone-time 1969-12-31T23:59",
       "--phone-time wants a UTC time as YYYY-MM-DDTHH:MM[:SS], not \"1969-12-31T23:59\""},
      {"--hostile 12a", "--hostile wants a seed (a whole number of at most 19 digits), not \"12a\""},
      {"--explore 3 --explore-jobs 0", "--explore-jobs wants a whole number from 1 to 64, not \"0\""},
      {"--steps '" + folder + "'", "--steps wants a file to read: " + folder + " is a folder"},
      {"--steps '" + missing + "'", "--steps wants a file to read: " + missing + " does not exist"},
      {"--explore-replay '" + folder + "'", "--explore-replay wants a file to read: " + folder + " is a folder"},
      {"--explore-replay '" + missing + "'", "--explore-replay wants a file to read: " + missing + " does not exist"},
      {"--first-screen '" + folder + "'", "--first-screen wants a file's name: " + folder + " is a folder"},
      {"--steps '" + steps + "' --out '" + steps + "'", "--out wants a folder: " + steps + " is not a folder"},
      {"--out '" + folder + "'", "--out goes with --steps, --explore, --explore-run or --explore-replay"},
      {"--explore-expect bars", "--explore-expect goes with --explore, --explore-run or --explore-replay"},
      {"--headless stray", "unexpected argument \"stray\""},
      {"--no-such-option", "unknown option --no-such-option"},
      {"--seconds 0.5 --headless", ""},
      {"--wifi-method 8 --phone-time 2024-02-29T23:59:59Z", ""},
      {"--steps '" + steps + "' --out '" + dir.file("new-out") + "' --first-screen '" + dir.file("first.png") + "'",
       ""},
      {"--explore 1234567890123456789 --explore-steps 100000 --explore-jobs 64 --explore-shorten 0", ""},
      {"--explore-replay '" + steps + "' --explore-expect bars", ""},
  };
  const std::string script = std::string(TOLLIVANE_SOURCE_DIR) + "/scripts/run";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ScriptRun s = runScript(script, c.args, dir);
    if (c.refused.empty()) {
      // Taken: the script goes on to its build, and the program to the option after them (which it refuses).
      EXPECT_TRUE(s.built) << "the script refused it: " << s.err;
      const DemoRun p = runDemo(c.args + " --no-such-option");
      EXPECT_EQ(refusal(p.err, "tollivane_demo: "), "unknown option --no-such-option") << p.err;
      continue;
    }
    EXPECT_EQ(s.status, 2) << s.out << s.err;
    EXPECT_FALSE(s.built) << "the script set out to build";
    EXPECT_EQ(refusal(s.err, "run: "), c.refused) << s.err;
    const DemoRun p = runDemo(c.args);
    EXPECT_EQ(p.exitCode, 2) << p.out << p.err;
    EXPECT_EQ(refusal(p.err, "tollivane_demo: "), c.refused) << p.err;
    EXPECT_EQ(p.out.find("account server"), std::string::npos) << "the world started:\n" << p.out;
  }
}

// A setting the application would not take is refused before anything starts, the setting, what it wants and what
// it was given said: before, each was taken without a word and its default used (TOLLIVANE_STEPS_PATIENCE=99
// ignored, TOLLIVANE_SCREEN=Nokia the iPhone 6). One set as it may be is taken.
TEST(DemoOptions, ASettingWithABadValueIsRefusedBeforeAnythingStarts) {
  tk::TempDir dir;
  const struct {
    std::string setting;
    std::string refused;  // empty: taken
  } cases[] = {
      {"TOLLIVANE_STEPS_PATIENCE=99", "TOLLIVANE_STEPS_PATIENCE wants a number from 1 to 10, not \"99\""},
      {"TOLLIVANE_STEPS_PATIENCE=x", "TOLLIVANE_STEPS_PATIENCE wants a number from 1 to 10, not \"x\""},
      {"TOLLIVANE_SCREEN=Nokia", "TOLLIVANE_SCREEN wants a screen profile (iPhone4, "},
      {"TOLLIVANE_AUDIO=foo", "TOLLIVANE_AUDIO wants null (the clocked null device; unset: OpenAL), not \"foo\""},
      {"TOLLIVANE_PICTURE_DRAWING=x", "TOLLIVANE_PICTURE_DRAWING wants gl or processor, not \"x\""},
      {"TOLLIVANE_LANGUAGE=fr", "TOLLIVANE_LANGUAGE wants en, zh-Hans or zh-Hant, not \"fr\""},
      {"TOLLIVANE_RESOURCES='" + dir.file("none") + "'", "TOLLIVANE_RESOURCES wants a folder that exists, not"},
      {"TOLLIVANE_POWER_SUPPLY_DIR='" + dir.file("none") + "'",
       "TOLLIVANE_POWER_SUPPLY_DIR wants a folder that exists"},
      {"TOLLIVANE_CAPTURE_REPLIES=/etc/passwd", "TOLLIVANE_CAPTURE_REPLIES wants a folder, or a name nothing has yet"},
      {"TOLLIVANE_SYSTEM_VERSION=fourteen", "TOLLIVANE_SYSTEM_VERSION wants a version such as 14.0, not \"fourteen\""},
      {"TOLLIVANE_VENDOR_ID=1234", "TOLLIVANE_VENDOR_ID wants a UUID (8-4-4-4-12 hex digits), not \"1234\""},
      {"TOLLIVANE_WIFI_BSSID=aa:bb", "TOLLIVANE_WIFI_BSSID wants an access point's address"},
      {"TOLLIVANE_WIFI_SSID=" + std::string(33, 'n'), "TOLLIVANE_WIFI_SSID wants a network name of at most 32 bytes"},
      {"TOLLIVANE_KEYBOARD_LANGUAGE='en US'", "TOLLIVANE_KEYBOARD_LANGUAGE wants a language tag such as en-US"},
      {"TOLLIVANE_STEPS_PATIENCE=2.5 TOLLIVANE_SCREEN=iPhoneX TOLLIVANE_AUDIO=null TOLLIVANE_PICTURE_DRAWING=gl "
       "TOLLIVANE_LANGUAGE=zh_TW.UTF-8 TOLLIVANE_SYSTEM_VERSION=15.4.1 TOLLIVANE_WIFI_SSID=HomeNet "
       "TOLLIVANE_WIFI_BSSID=0a:1B:2c:3D:4e:5F TOLLIVANE_VENDOR_ID=00000000-0000-4000-8000-00000000000A "
       "TOLLIVANE_KEYBOARD_LANGUAGE=zh-Hans TOLLIVANE_CAPTURE_REPLIES='" +
           dir.file("captures") + "'",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // The option after is refused once the settings are taken: the run goes no further either way.
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR='" + dir.path() + "' " + c.setting +
                                " timeout 60 '" + TOLLIVANE_DEMO_PROGRAM + "' --no-such-option > '" + out + "' 2> '" +
                                err + "'";
    const int status = std::system(command.c_str());
    DemoRun p;
    p.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    p.out = readText(out);
    p.err = readText(err);
    EXPECT_EQ(p.exitCode, 2) << p.out << p.err;
    if (c.refused.empty())
      EXPECT_EQ(refusal(p.err, "tollivane_demo: "), "unknown option --no-such-option") << p.err;
    else
      EXPECT_EQ(refusal(p.err, "tollivane_demo: ").rfind(c.refused, 0), 0u) << p.err;
  }
}

// The scripts' own arguments are checked at once, before anything is installed or built: ctest's options that
// take values (before, "--repeat abc" started the passes, which ctest then refused), and the bench names (the
// bench kit's own source, once listed as a bench, is none).
TEST(ScriptArguments, AMistakeIsRefusedAtOnceWithoutBuilding) {
  const std::string root = TOLLIVANE_SOURCE_DIR;
  const struct {
    const char* script;
    const char* args;
    const char* refused;
  } cases[] = {
      {"test", "--repeat abc", "--repeat wants until-fail:N, until-pass:N or after-timeout:N, not \"abc\""},
      {"test", "--repeat until-fail:0", "--repeat wants until-fail:N, until-pass:N or after-timeout:N"},
      {"test", "--repeat-until-fail many", "--repeat-until-fail wants a number of runs, not \"many\""},
      {"test", "-I 1,x", "-I wants START,END,STRIDE,NUMBER... or a file that lists them, not \"1,x\""},
      {"test", "-R ''", "-R wants a value, not an empty one"},
      {"test", "--stress x", "--stress wants a number of runs, not \"x\""},
      {"bench", "bench_args", "no bench program is named bench_args"},
      {"bench", "--seconds", "unknown option --seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + c.args);
    tk::TempDir dir;
    const ScriptRun r = runScript(root + "/scripts/" + c.script, c.args, dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_FALSE(r.built) << "it set out to build";
    EXPECT_NE(r.err.find(c.refused), std::string::npos) << r.err;
  }
  // The bench kit's source is not listed among the benches.
  tk::TempDir dir;
  const ScriptRun help = runScript(root + "/scripts/bench", "--help", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("bench_device_stack"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("bench_args"), std::string::npos) << help.out;
}

// A file in scripts/ is executable exactly when it is a program (it starts with "#!"): a list of packages once was.
TEST(ScriptArguments, OnlyTheScriptsProgramsAreExecutable) {
  int programs = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TOLLIVANE_SOURCE_DIR) + "/scripts")) {
    if (!e.is_regular_file()) continue;
    const bool program = readText(e.path().string()).rfind("#!", 0) == 0;
    const bool executable =
        (e.status().permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
    programs += program;
    EXPECT_EQ(executable, program) << e.path().filename()
                                   << (program ? " is a program, not executable" : " is not a program, but executable");
  }
  EXPECT_GT(programs, 5);
}

// scripts/bench runs every bench program a pattern names (before, only the first it found), in a tree of its own
// with two benches that say their names.
TEST(ScriptArguments, ABenchPatternRunsEveryBenchItNames) {
  tk::TempDir dir;
  const std::string root = dir.file("tree");
  namespace fs = std::filesystem;
  fs::create_directories(root + "/scripts");
  for (const char* f : {"bench", "setup", "deps.txt", "bench-deps.txt"})
    fs::copy_file(std::string(TOLLIVANE_SOURCE_DIR) + "/scripts/" + f, root + "/scripts/" + f);
  for (const char* name : {"bench_alpha", "bench_alps", "bench_beta"}) {
    fs::create_directories(root + "/m/bench");
    std::ofstream(root + "/m/bench/" + name + ".cpp") << "// " << name << "\nint main() { return 0; }\n";
    fs::create_directories(root + "/build/run/m");
    const std::string exe = root + "/build/run/m/" + name;
    std::ofstream(exe) << "#!/bin/sh\necho ran " << name << "\n";
    fs::permissions(exe, fs::perms::owner_all);
  }
  // Its build is a stand-in that builds nothing and succeeds.
  const std::string stubs = dir.file("stubs");
  fs::create_directories(stubs);
  std::ofstream(stubs + "/cmake") << "#!/bin/sh\nexit 0\n";
  std::ofstream(stubs + "/dpkg-query") << "#!/bin/sh\necho 'install ok installed'\n";
  for (const char* stub : {"/cmake", "/dpkg-query"}) fs::permissions(stubs + stub, fs::perms::owner_all);
  const std::string out = dir.file("out.txt");
  const std::string command = "env PATH='" + stubs + ":" + std::getenv("PATH") + "' timeout 60 '" + root +
                              "/scripts/bench' 'bench_al*' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string printed = readText(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  EXPECT_NE(printed.find("ran bench_alpha"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ran bench_alps"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("ran bench_beta"), std::string::npos) << printed;
}

// scripts/soak's fresh folder is made in $TMPDIR (before, always in /tmp), here with a program that ends at once.
TEST(ScriptArguments, TheSoaksFreshFolderIsInTmpdir) {
  tk::TempDir dir;
  const std::string tmp = dir.file("tmp"), program = dir.file("demo");
  std::filesystem::create_directories(tmp);
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const ScriptRun r = runScript(std::string(TOLLIVANE_SOURCE_DIR) + "/scripts/soak",
                                "--only live --minutes 3 --program '" + program + "'", dir, "TMPDIR='" + tmp + "'");
  EXPECT_FALSE(r.built);
  EXPECT_NE(r.out.find("samples in " + tmp + "/tollivane-soak-"), std::string::npos) << r.out << r.err;
}

// The journeys' slot locks lie in the TMPDIR the test program was started with: run so with a TMPDIR of its own,
// the program holds its slot there (before, always in /tmp).
TEST(JourneySlots, TheSlotsLieInTheTmpdirTheProgramStartedWith) {
  if (const char* inner = std::getenv("TOLLIVANE_SLOTS_PROBE"); inner && *inner) {
    // In the program started below: a journey whose demo program tells whether its slot is held where expected.
    tk::TempDir dir;
    const std::string slot = std::string(inner) + "/tollivane-journey-slots-" + std::to_string(getuid()) + "/slot-0";
    const std::string program = dir.file("demo");
    std::ofstream(program) << "#!/bin/sh\nflock -n -E 3 '" << slot << "' true\n[ $? -eq 3 ]\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(dir.file("none.steps")) << "wait 1\n";
    EXPECT_EQ(tk::journeySlotsFolder(), std::string(inner) + "/tollivane-journey-slots-" + std::to_string(getuid()));
    const tk::DemoRun run = tk::runDemoSteps(program, dir.file("none.steps"), dir.path(), "", 30);
    EXPECT_TRUE(run.exitedZero) << "no slot held at " << slot << ":\n" << run.printed;
    return;
  }
  tk::TempDir dir;
  const std::string out = dir.file("out.txt");
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string command =
      "env TMPDIR='" + dir.path() + "' TOLLIVANE_SLOTS_PROBE='" + dir.path() + "' timeout 120 '" + self +
      "' --gtest_filter=JourneySlots.TheSlotsLieInTheTmpdirTheProgramStartedWith > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(out);
  EXPECT_NE(readText(out).find("[  PASSED  ] 1 test"), std::string::npos) << readText(out);
}

// The watcher of a script's own session (scripts/own-session.bash, which scripts/test and scripts/explore start
// with) ends everything the script started on each ending signal the programs take, and exits with 128 + the
// signal. Before, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM and SIGPWR ended the watcher alone by their default
// actions, and the script ran on with all it had started.
TEST(ScriptArguments, TheSessionWatcherEndsTheScriptOnEveryEndingSignal) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPWR}) {
    SCOPED_TRACE(strsignal(sig));
    tk::TempDir dir;
    const std::string script = dir.file("long"), pidFile = dir.file("child.pid");
    std::ofstream(script) << "#!/usr/bin/env bash\nsource '" << TOLLIVANE_SOURCE_DIR
                          << "/scripts/own-session.bash'\nown_session \"$@\"\nsleep 300 &\necho $! > '" << pidFile
                          << ".new'\nmv '" << pidFile << ".new' '" << pidFile << "'\nwait\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Its environment made before the fork: the child of a program with threads calls nothing but the system's own.
    std::vector<std::string> env{"TOLLIVANE_END_GRACE=5"};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TOLLIVANE_SESSION=", 18) != 0 && std::strncmp(*e, "TOLLIVANE_END_GRACE=", 20) != 0)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t watcher = fork();
    if (watcher == 0) {
      // A group of its own, as a terminal's job is, with the signals as a terminal gives them.
      setpgid(0, 0);
      for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execle("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    ASSERT_GT(watcher, 0);
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < by)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(pidFile)) << "the script never started its child";
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(watcher, sig), 0);
    int status = 0;
    pid_t ended = 0;
    const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = waitpid(watcher, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < endBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
      kill(watcher, SIGKILL);
      waitpid(watcher, &status, 0);
    }
    EXPECT_NE(ended, 0) << "the watcher still ran 30 s after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig)
        << (WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                : "exited with " + std::to_string(WEXITSTATUS(status)));
    // The script's child is gone (reaped by the system once its script has ended).
    const auto goneBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kill(child, 0) == 0 && std::chrono::steady_clock::now() < goneBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool running = kill(child, 0) == 0;
    EXPECT_FALSE(running) << "the script's child " << child << " outlived the signal";
    if (running) kill(child, SIGKILL);
  }
}

}  // namespace
#endif
