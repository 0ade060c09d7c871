#include "testkit/bench/bench_args.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tk::bench {

namespace {

struct Grammar {
  std::vector<std::pair<std::string, int>> options;  // each option and how many values follow it
  std::set<std::string> words;                       // lower-case words taken as written
  bool numbers = false;                              // a whole number may stand on its own
};

bool upperWord(const std::string& w) {
  if (w.empty() || !std::isupper(static_cast<unsigned char>(w[0]))) return false;
  for (char c : w)
    if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return true;
}

Grammar readUsage(const char* line) {
  // Tokens, the brackets and bars among them.
  std::vector<std::string> tokens;
  std::string word;
  for (const char* p = line;; ++p) {
    const char c = *p;
    if (c == '\0' || c == ' ' || c == '[' || c == ']' || c == '|') {
      if (!word.empty()) tokens.push_back(word);
      word.clear();
      if (c == '[' || c == ']' || c == '|') tokens.emplace_back(1, c);
      if (c == '\0') break;
    } else {
      word += c;
    }
  }
  Grammar g;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t.size() > 1 && t[0] == '-') {
      int values = 0;
      while (i + 1 < tokens.size() && upperWord(tokens[i + 1])) ++values, ++i;
      g.options.emplace_back(t, values);
    } else if (upperWord(t)) {
      g.numbers = true;
    } else if (t != "[" && t != "]" && t != "|") {
      g.words.insert(t);
    }
  }
  return g;
}

bool wholeNumber(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

[[noreturn]] void refuse(const char* name, const std::string& why) {
  std::fprintf(stderr, "%s: %s (%s --help says what it takes)\n", name, why.c_str(), name);
  std::fflush(stderr);
  _exit(2);
}

}  // namespace

void checkArguments(const char* name, const char* about, const Usage* usage, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0) continue;
    std::printf("usage: %s%s%s\n%s\n", name, usage ? " " : "", usage ? usage->line : "", about);
    if (usage)
      std::printf("\noptions:\n%s  --help  print this and end (nothing of the bench runs)\n", usage->options);
    else
      std::printf("\nIt takes no arguments.\n  --help  print this and end (nothing of the bench runs)\n");
    std::fflush(stdout);
    _exit(0);
  }
  if (argc < 2) return;
  if (!usage) refuse(name, std::string("takes no arguments, not \"") + argv[1] + "\"");
  const Grammar g = readUsage(usage->line);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-') {
      // An option the usage names twice (with and without a value) takes the fewer.
      int values = -1;
      for (const auto& [option, count] : g.options)
        if (option == a && (values < 0 || count < values)) values = count;
      if (values < 0) refuse(name, "unknown option " + a);
      if (i + values >= argc)
        refuse(name, a + (values == 1 ? " wants a value" : " wants " + std::to_string(values) + " values"));
      i += values;
    } else if (!g.words.count(a) && !(g.numbers && wholeNumber(a.c_str()))) {
      refuse(name, "does not take \"" + a + "\"");
    }
  }
}

}  // namespace tk::bench
