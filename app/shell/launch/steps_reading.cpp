// The steps driver's reading: a steps file's lines, their quoted texts, times, selectors and clock marks, and the
// compound lines that run two steps.
#include <cxxabi.h>
#include <json/writer.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <typeinfo>

#include "app/shell/launch/steps_detail.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/collection_view.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/side_menu.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"

namespace steps {

namespace detail {

// --- Reading ---------------------------------------------------------------------------------------------------

// The line without its comment: `#` outside a quoted text (and outside JSON strings, which use the same quotes).
std::string stripComment(const std::string& line) {
  // Tracks whether the scan stands inside quotes, so `tap "A#1" # go` keeps `tap "A#1" ` and loses
  // the rest. When a quote is never closed nothing after it counts as a comment, and readQuoted
  // later reports the missing quote.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Steps over the escaped character, so that \" does not end the quoted text. Outside quotes a
    // backslash has no meaning.
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string trim(const std::string& s) {
  // '\r' counts as blank because std::getline leaves it at the end of a line from a file with
  // Windows line ends.
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// A quoted text at the start of `rest` (\" and \\ escape); the remainder after it goes to `after`.
bool readQuoted(const std::string& rest, std::string& out, std::string& after, std::string& error) {
  // The quote must be the very first character, so callers pass trimmed text. The errors here lack
  // a subject; callers put the step's word in front ("until wants a text in double quotes").
  if (rest.empty() || rest[0] != '"') {
    error = "wants a text in double quotes";
    return false;
  }
  out.clear();
  for (size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    // Only these two escapes are undone. Any other backslash stays in the text, so \n is kept as
    // two characters. `"a\"b" 5` gives the text a"b and the remainder 5.
    if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
      out += rest[++i];
    } else if (c == '"') {
      // Trimmed, so a caller can take an empty `after` to mean that nothing follows the text.
      after = trim(rest.substr(i + 1));
      return true;
    } else {
      out += c;
    }
  }
  error = "the quoted text has no closing quote";
  return false;
}

bool readSeconds(const std::string& word, double& out, std::string& error) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  // The whole word must be a number: "5s" stops strtod at the s and is refused. strtod also reads
  // "inf" and "nan", which the finite check turns away. `out` changes only on success.
  if (word.empty() || !end || *end || !std::isfinite(v) || v < 0 || v > kMaxStepSeconds) {
    error = "wants a number of seconds from 0 to " + std::to_string(int(kMaxStepSeconds)) + ", not \"" + word + "\"";
    return false;
  }
  out = v;
  return true;
}

std::vector<std::string> words(const std::string& s) {
  // Splits at white space and knows nothing of quotes: `"Sign in"` becomes two words. Steps with a
  // quoted text therefore read it with readQuoted from the unsplit text.
  std::istringstream in(s);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// A shot's name becomes two file names in the output folder, so it may not leave it.
bool goodShotName(const std::string& name) {
  // No slash is allowed and no dot at the start, so neither a folder nor ".." can be named. The
  // cast in the test below is needed because std::isalnum is undefined for a negative char.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// A whole number from 1 to 999, else 0.
int positiveNumber(const std::string& word) {
  // The length is checked before the conversion, so std::atoi cannot overflow. "0" and "000" also
  // give 0, so callers treat 0 as a refusal.
  if (word.empty() || word.size() > 3 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::atoi(word.c_str());
}

// A class or picture name: letters, digits, '_', '-' and '.'.
bool goodName(const std::string& name) {
  return !name.empty() && name.size() <= 120 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// "CLASS [image NAME] [nth N]" from args[from] on.
bool readSelector(const std::vector<std::string>& args, size_t from, ViewSelector& out, std::string& error) {
  const char* wants = "wants a class, then at most image NAME and nth N";
  // `return error = ..., false` sets the error and returns false, because assignment binds tighter
  // than the comma. The reading functions use this form throughout.
  if (args.size() <= from || !goodName(args[from])) return error = wants, false;
  // Starts from the defaults, so without the optional parts the picture is empty (any) and nth is
  // 1.
  out = ViewSelector();
  out.cls = args[from];
  // Reads the rest as pairs of a word and its value, in either order; a word without a value
  // fails. A second image is refused because the first has already filled the field.
  for (size_t i = from + 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return error = wants, false;
    if (args[i] == "image" && out.image.empty() && goodName(args[i + 1])) {
      out.image = args[i + 1];
    } else if (args[i] == "nth" && positiveNumber(args[i + 1]) > 0) {
      out.nth = positiveNumber(args[i + 1]);
    } else {
      return error = wants, false;
    }
  }
  return true;
}

bool parseLine(const std::string& line, Step& step, std::string& error) {
  // Expects a trimmed line that is not empty, as parseSteps and parseCompound hand it over. The
  // step's word runs to the first blank.
  const size_t sp = line.find_first_of(" \t");
  const std::string word = line.substr(0, sp);
  const std::string rest = sp == std::string::npos ? "" : trim(line.substr(sp));
  // `args` serves steps made of plain words. Quoted texts and JSON payloads are taken from `rest`,
  // where their own blanks are still intact.
  const auto args = words(rest);
  auto noArgs = [&] {
    if (!rest.empty()) error = word + " takes nothing after it";
    return rest.empty();
  };
  // Stores the matching word in step.text; otherwise the error lists the words allowed.
  auto oneOf = [&](std::initializer_list<const char*> allowed) {
    if (args.size() == 1)
      for (const char* a : allowed)
        if (args[0] == a) return step.text = a, true;
    error = word + " wants one of";
    for (const char* a : allowed) error += std::string(" ") + a;
    return false;
  };
  std::string after;
  if (word == "wait") {
    step.kind = StepKind::Wait;
    if (args.size() != 1) return error = "wait wants a number of seconds", false;
    return readSeconds(args[0], step.seconds, error);
  }
  // A mistake in a text's time mark shows when the file is read, not when its step comes.
  const auto marksRead = [&] {
    // The origin 0 and the text produced are only for the check. step.text keeps its marks,
    // because the real origin comes with the runner's hooks.
    std::string named;
    return withClockMarks(step.text, 0, named, error);
  };
  if (word == "until") {
    step.kind = StepKind::Until;
    if (!readQuoted(rest, step.text, after, error)) return error = "until " + error, false;
    if (!marksRead()) return false;
    // Set before the optional number is looked for, so a line without one keeps the default limit.
    step.seconds = kDefaultUntilSeconds;
    if (after.empty()) return true;
    if (words(after).size() != 1) return error = "until wants at most a number of seconds after the text", false;
    return readSeconds(after, step.seconds, error);
  }
  if (word == "untilvideo") {
    step.kind = StepKind::UntilVideo;
    step.seconds = kDefaultUntilSeconds;
    if (args.empty()) return true;
    if (args.size() != 1) return error = "untilvideo wants at most a number of seconds", false;
    return readSeconds(args[0], step.seconds, error);
  }
  if (word == "tap" || word == "type") {
    step.kind = word == "tap" ? StepKind::Tap : StepKind::Type;
    if (!readQuoted(rest, step.text, after, error)) return error = word + " " + error, false;
    // Only tap has its marks checked here. The text of a type step is taken as it stands, braces
    // included.
    if (step.kind == StepKind::Tap && !marksRead()) return false;
    // tap "TEXT" until "OTHER" [SECONDS]: taps again, a second apart, while the text shows and the other does not.
    if (step.kind == StepKind::Tap && words(after).size() >= 2 && words(after)[0] == "until") {
      // Looks for the quote itself, since `after` still begins with the word until. With no quote
      // the start becomes the size, which gives readQuoted an empty text to refuse; substr with
      // npos would throw instead.
      const size_t quote = after.find('"');
      std::string limit;
      if (!readQuoted(after.substr(quote == std::string::npos ? after.size() : quote), step.untilText, limit, error))
        return error = "tap until " + error, false;
      std::string named;
      if (!withClockMarks(step.untilText, 0, named, error)) return false;
      step.seconds = kDefaultUntilSeconds;
      if (limit.empty()) return true;
      if (words(limit).size() != 1) return error = "tap until wants at most a number of seconds after the text", false;
      return readSeconds(limit, step.seconds, error);
    }
    if (!after.empty()) return error = word + " takes nothing after the text", false;
    return true;
  }
  if (word == "tapid") {
    step.kind = StepKind::TapId;
    // tapid ID in "TEXT": the identified view that shares a row (the nearest holder) with the text's view.
    if (args.size() >= 3 && args[1] == "in") {
      // The identifier is a single word, so it cannot hold blanks. The text in quotes is read from
      // `rest`, because `args` has cut it at its blanks.
      step.text = args[0];
      const size_t quote = rest.find('"');
      if (!readQuoted(rest.substr(quote == std::string::npos ? rest.size() : quote), step.untilText, after, error))
        return error = "tapid in " + error, false;
      if (!after.empty()) return error = "tapid in takes nothing after the text", false;
      // `after` is known to be empty by now and serves as the discarded output of the mark check.
      return withClockMarks(step.untilText, 0, after, error);
    }
    if (args.size() != 1) return error = "tapid wants one identifier", false;
    step.text = args[0];
    return true;
  }
  if (word == "hold") {
    step.kind = StepKind::Hold;
    if (args.size() != 2) return error = "hold wants an identifier and a number of seconds", false;
    step.text = args[0];
    return readSeconds(args[1], step.seconds, error);
  }
  if (word == "swipe" || word == "drag") {
    step.kind = word == "swipe" ? StepKind::Swipe : StepKind::Drag;
    // drag WAY until "TEXT": strokes one after another until a view shows the text.
    if (word == "drag" && args.size() >= 3 && args[1] == "until") {
      const size_t quote = rest.find('"');
      if (!readQuoted(rest.substr(quote == std::string::npos ? rest.size() : quote), step.untilText, after, error))
        return error = "drag until " + error, false;
      if (!after.empty()) return error = "drag until takes nothing after the text", false;
      if (!withClockMarks(step.untilText, 0, after, error)) return false;
      // The direction is checked after the text, so a line with both wrong reports the text first.
      for (const char* way : {"left", "right", "up", "down"})
        if (args[0] == way) return step.text = way, true;
      return error = "drag wants one of left right up down before until", false;
    }
    // `swipe left until "X"` has three or more words and ends in the error below, since only drag
    // takes an until.
    if (args.size() == 1 || args.size() == 2)
      for (const char* way : {"left", "right", "up", "down"})
        if (args[0] == way) {
          step.text = way;
          if (args.size() == 2) step.target = args[1];
          return true;
        }
    return error = word + " wants one of left right up down, then at most an identifier", false;
  }
  if (word == "rotate") {
    step.kind = StepKind::Rotate;
    return oneOf({"left", "right", "portrait"});
  }
  if (word == "back") {
    step.kind = StepKind::Back;
    // back until "TEXT": goes back, a screen at a time, until a view shows the text.
    if (!args.empty() && args[0] == "until") {
      // No count of words is needed: `back until` alone has no quote, and readQuoted refuses the
      // empty text.
      const size_t quote = rest.find('"');
      if (!readQuoted(rest.substr(quote == std::string::npos ? rest.size() : quote), step.untilText, after, error))
        return error = "back until " + error, false;
      if (!after.empty()) return error = "back until takes nothing after the text", false;
      return withClockMarks(step.untilText, 0, after, error);
    }
    return noArgs();
  }
  if (word == "push") {
    step.kind = StepKind::Push;
    // Parsed only to check that it is an object. The text is kept as written, with "now" still in
    // it.
    if (!safe::parseObject(rest)) return error = "push wants a JSON object", false;
    step.text = rest;
    return true;
  }
  if (word == "accountpush") {
    step.kind = StepKind::AccountPush;
    const size_t gap = rest.find_first_of(" \t");
    const std::string type = rest.substr(0, gap);
    const std::string payload = gap == std::string::npos ? "" : trim(rest.substr(gap));
    // At most three digits, so the conversions below cannot overflow. Numbers from 256 to 999 pass
    // this test and are refused by the next.
    const bool digits = !type.empty() && type.size() <= 3 &&
                        std::all_of(type.begin(), type.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::atoi(type.c_str()) > 255) return error = "accountpush wants a push type from 0 to 255", false;
    if (!safe::parseObject(payload)) return error = "accountpush wants a JSON object after the type", false;
    step.pushType = std::atoi(type.c_str());
    step.text = payload;
    return true;
  }
  if (word == "network") {
    step.kind = StepKind::Network;
    if (args.size() != 2 || (args[1] != "off" && args[1] != "on"))
      return error = "network wants a device number, then off or on", false;
    // The device number stays text, so leading zeros survive.
    step.text = args[0];
    step.away = args[1] == "off";
    return true;
  }
  if (word == "tapview") {
    step.kind = StepKind::TapView;
    return readSelector(args, 0, step.view, error) ? true : (error = "tapview " + error, false);
  }
  if (word == "tab") {
    step.kind = StepKind::Tab;
    if (!rest.empty() && rest[0] == '"') {
      if (!readQuoted(rest, step.text, after, error)) return error = "tab " + error, false;
      if (!after.empty()) return error = "tab takes nothing after the text", false;
      // 0 marks a tab chosen by its text. It must be set, because a selector's default of 1 would
      // mean the first tab.
      step.view.nth = 0;
      return true;
    }
    const int n = args.size() == 1 ? positiveNumber(args[0]) : 0;
    if (n <= 0) return error = "tab wants the tab's number from 1, or its text in double quotes", false;
    step.view.nth = n;
    return true;
  }
  if (word == "pull") {
    step.kind = StepKind::Pull;
    if (args.size() > 1) return error = "pull wants at most an identifier", false;
    if (args.size() == 1) step.target = args[0];
    return true;
  }
  if (word == "scroll") {
    step.kind = StepKind::Scroll;
    bool way = false;
    // The flag tells a known direction from any other word, and stays false when nothing follows
    // scroll.
    for (const char* w : {"left", "right", "up", "down"})
      if (!args.empty() && args[0] == w) way = true, step.text = w;
    if (!way) return error = "scroll wants one of left right up down, then at most a class and nth N", false;
    // The selector's class stays empty here, which leaves the choice of scroll view to the running
    // step.
    if (args.size() == 1) return true;
    // The class must come before nth. In `scroll up nth 2` the word nth is read as the class, and
    // the 2 left without a partner fails.
    if (!readSelector(args, 1, step.view, error)) return error = "scroll " + error, false;
    // readSelector is shared with tapview and accepts a picture, so scroll has to refuse it
    // afterwards.
    if (!step.view.image.empty()) return error = "scroll takes a class and nth N, no image", false;
    return true;
  }
  if (word == "background") {
    step.kind = StepKind::Background;
    step.seconds = kDefaultBackgroundSeconds;
    if (args.empty()) return true;
    if (args.size() != 1) return error = "background wants at most a number of seconds", false;
    return readSeconds(args[0], step.seconds, error);
  }
  if (word == "threads") {
    step.kind = StepKind::Threads;
    return noArgs();
  }
  if (word == "turn") {
    step.kind = StepKind::Turn;
    return oneOf({"left", "right", "portrait"});
  }
  if (word == "shot") {
    step.kind = StepKind::Shot;
    if (args.size() != 1 || !goodShotName(args[0]))
      return error = "shot wants one name of letters, digits, '-', '_' and '.' (not starting with '.')", false;
    step.text = args[0];
    return true;
  }
  error = "unknown step \"" + word + "\"";
  return false;
}

// A push's "atime" (or "atss") of "now" becomes the phone's clock time, so a script can deliver a fresh ring.
std::string withNow(const std::string& payload) {
  auto parsed = safe::parseObject(payload);
  // A payload that does not parse is passed on as it is. This function has no way to report an
  // error.
  if (!parsed) return payload;
  Json::Value& v = *parsed;
  bool changed = false;
  for (const char* key : {"atime", "atss"})
    if (safe::objectForKey(v, key).isString() && safe::text(v, key) == "now") {
      NSDateFormatter f;
      f.setDateFormat("yyyy-MM-dd HH:mm:ss");
      v[key] = f.stringFromDate(NSDate());
      changed = true;
    }
  // Without a replacement the original text goes back untouched, rather than a rewritten form
  // whose spacing and key order could differ.
  if (!changed) return payload;
  Json::StreamWriterBuilder w;
  // An empty indentation makes the writer put the JSON on one line.
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Whether a time mark opens at `text[at]`: "{" and a sign.
bool opensClockMark(const std::string& text, size_t at) {
  // The length check covers both characters read. A brace without a sign, as in "{x}", is ordinary
  // text.
  return at + 1 < text.size() && text[at] == '{' && (text[at + 1] == '-' || text[at + 1] == '+');
}

// The offset of the time mark that opens at `text[at]` ("{-1h10m}" is -4200 s); `end` is just past its "}". False
// with the reason when it does not read as one.
bool readClockMark(const std::string& text, size_t at, long long& seconds, size_t& end, std::string& error) {
  // Reads text[at + 1] without a check, so opensClockMark must have held at this place.
  const long long sign = text[at + 1] == '-' ? -1 : 1;
  size_t i = at + 2;
  long long total = 0;
  bool any = false;
  // The position of a letter here is also its index in `scale` below, and the order in which units
  // must come. The two lists have to change together.
  const std::string units = "dhms";
  size_t lastUnit = 0;
  while (i < text.size() && text[i] != '}') {
    size_t digits = i;
    long long n = 0;
    // Stops once the number reaches a million, so a long run of digits cannot overflow. The
    // largest number accepted is 999999.
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) && n < 1000000)
      n = n * 10 + (text[digits++] - '0');
    const size_t unit = digits < text.size() ? units.find(text[digits]) : std::string::npos;
    // Refuses a missing number, one too large, an unknown or missing unit, and a unit that does
    // not come after the last one. So each unit occurs at most once: {-1m1h} fails at h, whose
    // index 1 is below m's 2.
    if (digits == i || n >= 1000000 || unit == std::string::npos || (any && unit <= lastUnit)) {
      error = "the time mark " + text.substr(at, text.find('}', at) - at + 1) +
              " wants a sign, then numbers of d, h, m and s in that order";
      return false;
    }
    static const long long scale[] = {86400, 3600, 60, 1};
    // {-1d2h30s} adds 86400, 7200 and 30 to 93630; the sign is applied at the end and gives
    // -93630.
    total += n * scale[unit];
    lastUnit = unit;
    any = true;
    i = digits + 1;
  }
  // Catches a mark with no numbers, such as "{-}", and a text that ends before the closing brace.
  if (!any || i >= text.size()) {
    error = "the time mark " + text.substr(at) + " wants a sign, then numbers of d, h, m and s and a closing }";
    return false;
  }
  seconds = sign * total;
  end = i + 1;
  return true;
}

}  // namespace detail

using namespace detail;

namespace {

// Where a compound line's " then S " stands outside quotes: the first step's end and the second's start (npos
// when the line is one step).
size_t thenAt(const std::string& line, size_t& secondAt, double& seconds) {
  // In `tap "Play" then 0.3 back` the blank before then is at 10, which is returned, and
  // `secondAt` is 19, just past 0.3. The word then inside a quoted text or a JSON string does not
  // split the line.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (quoted || line.compare(i, 6, " then ") != 0) continue;
    const size_t numberAt = line.find_first_not_of(" \t", i + 6);
    if (numberAt == std::string::npos) continue;
    const size_t numberEnd = line.find_first_of(" \t", numberAt);
    // A then without a number and something after it is passed over. `tap "A" then back` therefore
    // counts as one step, and parseLine refuses what follows the text.
    if (numberEnd == std::string::npos) continue;
    char* end = nullptr;
    const std::string number = line.substr(numberAt, numberEnd - numberAt);
    const double v = std::strtod(number.c_str(), &end);
    if (!end || *end || !std::isfinite(v)) continue;
    // Any finite number is accepted here; parseCompound checks the range, so a pause that is too
    // long gets its own error.
    seconds = v;
    secondAt = numberEnd;
    return i;
  }
  return std::string::npos;
}

// One line: a step, or a step then another.
bool parseCompound(const std::string& line, Step& step, std::string& error) {
  size_t secondAt = 0;
  double seconds = 0;
  const size_t at = thenAt(line, secondAt, seconds);
  if (at == std::string::npos) return parseLine(line, step, error);
  if (seconds < kMinThenSeconds || seconds > kMaxThenSeconds) {
    char range[64];
    // %g prints "0.05 to 2", where std::to_string would give 0.050000.
    std::snprintf(range, sizeof range, "%g to %g", kMinThenSeconds, kMaxThenSeconds);
    return error = "then wants seconds from " + std::string(range) + " before its second step", false;
  }
  const std::string second = trim(line.substr(secondAt));
  size_t ignored = 0;
  double ignoredSeconds = 0;
  // Looked for before either step is parsed, so a third step gets this error and not a puzzling
  // one from parseLine. Compounds therefore never nest deeper than one.
  if (thenAt(second, ignored, ignoredSeconds) != std::string::npos)
    return error = "then takes one second step, not another compound", false;
  if (!parseLine(trim(line.substr(0, at)), step, error)) return false;
  auto next = std::make_shared<Step>();
  // Both steps stand on the same line of the file, so the second carries the first's number.
  next->line = step.line;
  if (!parseLine(second, *next, error)) return error = "after then: " + error, false;
  step.then = std::move(next);
  step.thenSeconds = seconds;
  return true;
}

}  // namespace

bool parseSteps(const std::string& text, std::vector<Step>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counts blank and comment lines too, so the number matches the line in the script.
    ++number;
    const std::string line = trim(stripComment(raw));
    if (line.empty()) continue;
    Step step;
    step.line = number;
    std::string why;
    if (!parseCompound(line, step, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      // Steps read before the bad line are dropped, so a caller never holds half a script. A text
      // with no steps at all succeeds with an empty list.
      steps.clear();
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

bool parseStepsFile(const std::string& path, std::vector<Step>& steps, std::string& error) {
  // Read whole, never through a stream, which throws when a folder stands where the file was named.
  std::error_code ec;
  const std::optional<std::string> text = tv::readFile(path, &ec);
  if (!text) {
    // The error names the path and no line, since nothing has been parsed yet.
    error = "cannot read the steps file " + path + ": " +
            (ec == std::errc::is_a_directory ? std::string("it is a folder") : ec.message());
    return false;
  }
  return parseSteps(*text, steps, error);
}

bool withClockMarks(const std::string& text, int64_t origin, std::string& out, std::string& error) {
  out.clear();
  // The loop has no step of its own: one branch advances by a byte, the other jumps past the mark.
  // Copying byte by byte leaves UTF-8 text intact.
  for (size_t at = 0; at < text.size();) {
    if (!opensClockMark(text, at)) {
      out += text[at++];
      continue;
    }
    long long offset = 0;
    size_t end = 0;
    // On failure `out` holds only the part before the bad mark and is not to be used.
    if (!readClockMark(text, at, offset, end, error)) return false;
    NSDateFormatter f;
    f.setDateFormat("HH:mm:ss");
    // Only the time of day is kept, so a mark can cross midnight: from an origin at 00:05:00,
    // {-10m} gives 23:55:00 of the day before, with no sign of the date.
    out += f.stringFromDate(NSDate::dateWithTimeIntervalSince1970(double(origin + offset)));
    at = end;
  }
  return true;
}

}  // namespace steps
