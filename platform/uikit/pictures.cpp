#include "platform/uikit/pictures.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"

namespace tv {
namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
  bool set() const { return a > 0; }
};

enum class Shape { Glyph, Circle, Round, Pill, Callout, Bar, Scene, Mark };
enum class State { Normal, Pressed, Selected, Off, Disabled };

struct Spec {
  double width = 0, height = 0;
  Shape shape = Shape::Glyph;
  std::string glyph;
  // A second, smaller glyph in a disc at the main glyph's lower right (a fan with a minus: one speed lower).
  std::string badge;
  // The badge disc's diameter as a share of the glyph's height.
  double badgeSize = 0.5;
  // A scene's composition around its subject: "" the subject alone, "phone" a phone sending to it, "press" a
  // finger pressing it, "dial" a timer's dial with its centre left for a page's count.
  std::string figure;
  Rgba ink{0.2, 0.2, 0.2, 1}, fill, to, ring, disc, sel{0x21 / 255.0, 0xC9 / 255.0, 0xB8 / 255.0, 1};
  std::string text;
  double turn = 0, scale = 0, radius = -1;
  bool mark = false;
  State state = State::Normal;
  // A switch's knob: 0 none, -1 at the left (off), 1 at the right (on).
  int knob = 0;
  // Where the glyph (a scene's disc) stands, as shares of the width and height; negative: the centre.
  double atX = -1, atY = -1;
  // A ring drawn only from `arcFrom` to `arcTo` degrees (clockwise from twelve o'clock); equal: the whole ring.
  double arcFrom = 0, arcTo = 0;
  // The ring's width in points; 0: the shape's own.
  double line = 0;
  // Where a gradient leaves `fill` and where it reaches `to`, as shares of the height; each holds beyond.
  double start = 0, end = 1;
};

// --- The icon font ---------------------------------------------------------------------------------------

class IconFont {
 public:
  static IconFont& shared() {
    static IconFont font;
    return font;
  }
  uint32_t codePoint(const std::string& name) {
    std::lock_guard<std::mutex> lk(mu_);
    loadNamesLocked();
    auto it = names_.find(name);
    return it == names_.end() ? 0 : it->second;
  }
  // Runs `draw` with the icon face and the glyph index of `cp` under the font's lock (FreeType faces are
  // not thread-safe); index 0 when the face or the glyph is missing.
  template <typename F>
  void with(uint32_t cp, F&& draw) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!face_ && !tried_) {
      tried_ = true;
      if (FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, fontFiles().icons.c_str(), 0, &face_) == 0)
        cairo_ = cairo_ft_font_face_create_for_ft_face(face_, FT_LOAD_NO_HINTING);
    }
    draw(cairo_, face_ ? FT_Get_Char_Index(face_, cp) : 0u);
  }

 private:
  void loadNamesLocked() {
    if (namesLoaded_) return;
    namesLoaded_ = true;
    // Read in one go: a stream and a string stream cost a fresh process several times the read itself.
    const std::string css = readFile(fontFiles().iconNames).value_or("");
    // Each icon is a rule `.material-icons.NAME:before { content: "\XXXX"; }`; names that begin with a
    // digit carry a leading underscore there.
    const std::string head = ".material-icons.";
    size_t at = 0;
    while ((at = css.find(head, at)) != std::string::npos) {
      at += head.size();
      size_t end = css.find(":before", at);
      if (end == std::string::npos) break;
      std::string name = css.substr(at, end - at);
      size_t content = css.find("content:", end);
      size_t quote = content == std::string::npos ? content : css.find("\"\\", content);
      if (quote == std::string::npos || quote > css.find('}', end)) continue;
      uint32_t cp = static_cast<uint32_t>(std::strtoul(css.c_str() + quote + 2, nullptr, 16));
      if (!name.empty() && name[0] == '_') name.erase(0, 1);
      if (cp != 0 && name.find_first_of(" .{}") == std::string::npos) names_.emplace(name, cp);
      at = end;
    }
  }

  std::mutex mu_;
  bool namesLoaded_ = false;                         // guarded by mu_
  std::unordered_map<std::string, uint32_t> names_;  // guarded by mu_
  bool tried_ = false;                               // guarded by mu_
  FT_Library lib_ = nullptr;                         // guarded by mu_
  FT_Face face_ = nullptr;                           // guarded by mu_; kept for the process
  cairo_font_face_t* cairo_ = nullptr;               // guarded by mu_
};

// --- The table -------------------------------------------------------------------------------------------

bool parseColour(const std::string& s, Rgba& out) {
  if (s == "none") {
    out = Rgba{};
    return true;
  }
  if (s.size() < 2 || s[0] != '#') return false;
  std::string h = s.substr(1);
  if (h.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  if (h.size() == 3) h = {h[0], h[0], h[1], h[1], h[2], h[2]};
  if (h.size() == 6) h += "FF";
  if (h.size() != 8) return false;
  unsigned long v = std::strtoul(h.c_str(), nullptr, 16);
  out = Rgba{((v >> 24) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
  return true;
}

bool parseState(const std::string& token, State& out) {
  static const std::map<std::string, State> kStates = {
      {"n", State::Normal},    {"N", State::Normal},          {"normal", State::Normal},     {"on", State::Normal},
      {"open", State::Normal}, {"Open", State::Normal},       {"h", State::Pressed},         {"H", State::Pressed},
      {"p", State::Pressed},   {"P", State::Pressed},         {"pressed", State::Pressed},   {"s", State::Selected},
      {"S", State::Selected},  {"selected", State::Selected}, {"off", State::Off},           {"close", State::Off},
      {"Close", State::Off},   {"disabled", State::Disabled}, {"unsupport", State::Disabled}};
  auto it = kStates.find(token);
  if (it == kStates.end()) return false;
  out = it->second;
  return true;
}

// Splits a line into fields: blanks separate, double quotes keep blanks inside a field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::vector<std::string> splitOn(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(sep, at);
    out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}

struct Variant {
  std::string name;
  State state = State::Normal;
  bool stateGiven = false;
};

// The names one NAME field stands for; empty when its group is malformed.
std::vector<Variant> expandName(const std::string& name) {
  size_t open = name.find('{');
  if (open == std::string::npos) return {Variant{name}};
  size_t close = name.find('}', open);
  if (close == std::string::npos || name.find('{', open + 1) < close) return {};
  std::string head = name.substr(0, open), tail = name.substr(close + 1),
              body = name.substr(open + 1, close - open - 1);
  std::vector<Variant> out;
  size_t dots = body.find("..");
  if (dots != std::string::npos) {
    char* end = nullptr;
    long a = std::strtol(body.c_str(), &end, 10), b = std::strtol(body.c_str() + dots + 2, nullptr, 10);
    if (end != body.c_str() + dots || b < a || b - a > 1000) return {};
    for (long i = a; i <= b; ++i) out.push_back(Variant{head + std::to_string(i) + tail});
    return out;
  }
  for (const auto& alt : splitOn(body, ',')) {
    Variant v;
    std::string token = alt;
    size_t colon = alt.find(':');
    if (colon != std::string::npos) {
      token = alt.substr(0, colon);
      if (!parseState(alt.substr(colon + 1), v.state)) return {};
      v.stateGiven = true;
    } else {
      v.stateGiven = parseState(token, v.state);
    }
    v.name = head + token + tail;
    out.push_back(v);
  }
  return out;
}

// One line read: the pictures it gives (a family's every member), or why it gives none.
struct Line {
  std::vector<std::pair<std::string, Spec>> pictures;
  std::string error;  // empty when the line is sound or blank
};

Line parseLine(const std::string& line) {
  Line out;
  auto bad = [&](const std::string& why) { out.error = why; };
  do {
    auto f = fields(line);
    if (f.empty() || f[0][0] == '#') break;
    if (f.size() < 3) {
      bad("needs a name, a size and a shape");
      break;
    }
    Spec spec;
    auto x = f[1].find('x');
    char* end = nullptr;
    spec.width = x == std::string::npos ? 0 : std::strtod(f[1].c_str(), &end);
    spec.height = x == std::string::npos ? 0 : std::strtod(f[1].c_str() + x + 1, nullptr);
    if (spec.width <= 0 || spec.height <= 0 || spec.width > 2000 || spec.height > 2000) {
      bad("size " + f[1]);
      break;
    }
    static const std::map<std::string, Shape> kShapes = {
        {"glyph", Shape::Glyph},     {"circle", Shape::Circle}, {"round", Shape::Round}, {"pill", Shape::Pill},
        {"callout", Shape::Callout}, {"bar", Shape::Bar},       {"scene", Shape::Scene}, {"mark", Shape::Mark}};
    auto sh = kShapes.find(f[2]);
    if (sh == kShapes.end()) {
      bad("shape " + f[2]);
      break;
    }
    spec.shape = sh->second;
    size_t next = 3;
    if (f.size() > 3 && f[3].find('=') == std::string::npos) spec.glyph = f[next++];
    if (!spec.glyph.empty() && materialIconCodePoint(spec.glyph) == 0) {
      bad("glyph " + spec.glyph);
      break;
    }
    std::string text, turn;
    bool ok = true;
    for (size_t i = next; i < f.size() && ok; ++i) {
      size_t eq = f[i].find('=');
      if (eq == std::string::npos) {
        bad("field " + f[i]);
        ok = false;
        break;
      }
      std::string k = f[i].substr(0, eq), v = f[i].substr(eq + 1);
      Rgba* colour = k == "ink"    ? &spec.ink
                     : k == "fill" ? &spec.fill
                     : k == "to"   ? &spec.to
                     : k == "ring" ? &spec.ring
                     : k == "disc" ? &spec.disc
                     : k == "sel"  ? &spec.sel
                                   : nullptr;
      if (colour) {
        if (!parseColour(v, *colour)) {
          bad("colour " + f[i]);
          ok = false;
        }
      } else if (k == "text") {
        // "\n" in a caption is where its line breaks: a place chosen for the words, so no lone word ends it.
        for (size_t at = v.find("\\n"); at != std::string::npos; at = v.find("\\n", at + 1)) v.replace(at, 2, "\n");
        text = v;
      } else if (k == "badge") {
        spec.badge = v;
        if (materialIconCodePoint(v) == 0) {
          bad("badge " + v);
          ok = false;
        }
      } else if (k == "badgesize") {
        spec.badgeSize = std::strtod(v.c_str(), nullptr);
        if (!(spec.badgeSize >= 0.3 && spec.badgeSize <= 0.8)) {
          bad("badgesize " + v);
          ok = false;
        }
      } else if (k == "figure") {
        spec.figure = v;
        if (v != "phone" && v != "press" && v != "dial") {
          bad("figure " + v);
          ok = false;
        }
      } else if (k == "turn") {
        turn = v;
      } else if (k == "scale") {
        spec.scale = std::strtod(v.c_str(), nullptr);
      } else if (k == "radius") {
        spec.radius = std::strtod(v.c_str(), nullptr);
      } else if (k == "mark") {
        spec.mark = v == "1";
      } else if (k == "knob") {
        spec.knob = v == "left" ? -1 : v == "right" ? 1 : 0;
        if (spec.knob == 0) {
          bad("knob " + v);
          ok = false;
        }
      } else if (k == "at") {
        const size_t comma = v.find(',');
        spec.atX = std::strtod(v.c_str(), nullptr);
        spec.atY = comma == std::string::npos ? -1 : std::strtod(v.c_str() + comma + 1, nullptr);
        if (comma == std::string::npos || spec.atX < 0 || spec.atX > 1 || spec.atY < 0 || spec.atY > 1) {
          bad("at " + v);
          ok = false;
        }
      } else if (k == "arc") {
        const size_t dots = v.find("..");
        spec.arcFrom = std::strtod(v.c_str(), nullptr);
        spec.arcTo = dots == std::string::npos ? spec.arcFrom : std::strtod(v.c_str() + dots + 2, nullptr);
        if (dots == std::string::npos || spec.arcTo <= spec.arcFrom || spec.arcTo - spec.arcFrom > 360) {
          bad("arc " + v);
          ok = false;
        }
      } else if (k == "line") {
        spec.line = std::strtod(v.c_str(), nullptr);
      } else if (k == "end") {
        spec.end = std::strtod(v.c_str(), nullptr);
        if (!(spec.end > 0 && spec.end <= 1)) {
          bad("end " + v);
          ok = false;
        }
      } else if (k == "start") {
        spec.start = std::strtod(v.c_str(), nullptr);
        if (!(spec.start >= 0 && spec.start < 1)) {
          bad("start " + v);
          ok = false;
        }
      } else {
        bad("key " + k);
        ok = false;
      }
    }
    if (!ok) break;
    if (spec.shape == Shape::Glyph && spec.glyph.empty() && text.empty()) {
      bad("a bare glyph needs a glyph");
      break;
    }
    auto variants = expandName(f[0]);
    if (variants.empty()) {
      bad("name " + f[0]);
      break;
    }
    auto texts = splitOn(text, '|');
    double turnFrom = 0, turnTo = 0;
    if (!turn.empty()) {
      size_t dots = turn.find("..");
      turnFrom = std::strtod(turn.c_str(), nullptr);
      turnTo = dots == std::string::npos ? turnFrom : std::strtod(turn.c_str() + dots + 2, nullptr);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
      Spec s = spec;
      s.state = variants[i].state;
      s.text = texts.size() == variants.size() ? texts[i] : text;
      s.turn = variants.size() > 1
                   ? turnFrom + (turnTo - turnFrom) * static_cast<double>(i) / static_cast<double>(variants.size() - 1)
                   : turnFrom;
      out.pictures.emplace_back(variants[i].name, s);
    }
  } while (false);
  return out;
}

// The table's every line read: all its pictures (the first sound line of a name gives it) and its errors.
struct Table {
  std::map<std::string, Spec> pictures;
  std::vector<std::string> errors;
};

Table parseTable(std::istream& in) {
  Table t;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    Line line = parseLine(text);
    auto bad = [&](const std::string& why) { t.errors.push_back("line " + std::to_string(number) + ": " + why); };
    if (!line.error.empty()) bad(line.error);
    for (auto& [name, spec] : line.pictures)
      if (!t.pictures.emplace(name, std::move(spec)).second) bad("name given twice: " + name);
  }
  return t;
}

bool stamp(const std::string& path, int64_t& size, int64_t& changedNs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  changedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The table as a launch reads it: at once only each line's names (an index), each line's picture read when one of
// its names is first asked for; the whole table read only when its names or its errors are asked for. A name is
// given by the first of its lines that reads, as the whole read gives it.
class Index {
 public:
  explicit Index(std::string text) : text_(std::move(text)) {
    for (size_t at = 0; at < text_.size();) {
      size_t end = text_.find('\n', at);
      if (end == std::string::npos) end = text_.size();
      const size_t line = lines_.size();
      lines_.push_back({at, end - at});
      const std::string name = firstField(at, end);
      if (!name.empty() && name[0] != '#')
        for (const auto& v : expandName(name)) byName_[v.name].push_back(line);
      at = end + 1;
    }
  }

  // The spec of that name, or null; kept as long as this index.
  const Spec* find(const std::string& name) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    std::lock_guard<std::mutex> lk(mu_);
    for (size_t line : it->second) {
      auto r = read_.find(line);
      if (r == read_.end())
        r = read_.emplace(line, parseLine(text_.substr(lines_[line].first, lines_[line].second))).first;
      for (const auto& [n, spec] : r->second.pictures)
        if (n == name) return &spec;
    }
    return nullptr;
  }

  const Table& whole() const {
    std::call_once(wholeOnce_, [this] {
      std::istringstream in(text_);
      whole_ = parseTable(in);
    });
    return whole_;
  }

 private:
  // A line's first field as `fields` splits it.
  std::string firstField(size_t at, size_t end) const {
    std::string out;
    bool quoted = false, any = false;
    for (size_t i = at; i < end; ++i) {
      const char c = text_[i];
      if (c == '"') {
        quoted = !quoted;
        any = true;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        if (any) break;
      } else {
        out += c;
        any = true;
      }
    }
    return out;
  }

  const std::string text_;
  std::vector<std::pair<size_t, size_t>> lines_;                 // each line's start and length
  std::unordered_map<std::string, std::vector<size_t>> byName_;  // the lines naming each picture, in order
  mutable std::mutex mu_;
  mutable std::map<size_t, Line> read_;  // guarded by mu_; by line, each read once
  mutable std::once_flag wholeOnce_;
  mutable Table whole_;  // set once under wholeOnce_
};

struct LoadedTable {
  int64_t size = -1, changedNs = 0;
  std::shared_ptr<const Index> table;
};

std::mutex g_tablesMu;
std::map<std::string, LoadedTable> g_tables;  // guarded by g_tablesMu; by the table file's path

std::shared_ptr<const Index> currentTable() {
  const std::string path = NSBundle::mainBundle().bundlePath() + "/pictures.table";
  int64_t size = -1, changedNs = 0;
  if (!stamp(path, size, changedNs)) return std::make_shared<Index>(std::string());
  {
    std::lock_guard<std::mutex> lk(g_tablesMu);
    auto it = g_tables.find(path);
    if (it != g_tables.end() && it->second.size == size && it->second.changedNs == changedNs) return it->second.table;
  }
  auto table = std::make_shared<const Index>(readFile(path).value_or(""));
  std::lock_guard<std::mutex> lk(g_tablesMu);
  g_tables[path] = LoadedTable{size, changedNs, table};
  return table;
}

// --- Drawing ---------------------------------------------------------------------------------------------

const Rgba kGrey{0xB4 / 255.0, 0xB8 / 255.0, 0xBC / 255.0, 1};

Rgba darker(Rgba c) { return Rgba{c.r * 0.78, c.g * 0.78, c.b * 0.78, c.a}; }

// The spec as its state draws it: pressed darker, selected in its colour, off grey, disabled faded.
Spec styled(Spec s) {
  bool filled = s.shape != Shape::Glyph && s.fill.set();
  switch (s.state) {
    case State::Normal:
      break;
    case State::Pressed:
      (filled ? s.fill : s.ink) = darker(filled ? s.fill : s.ink);
      break;
    case State::Selected:
      (filled ? s.fill : s.ink) = s.sel;
      break;
    case State::Off:
      (filled ? s.fill : s.ink) = kGrey;
      break;
    case State::Disabled:
      s.ink.a *= 0.4;
      s.fill.a *= 0.4;
      s.ring.a *= 0.4;
      s.disc.a *= 0.4;
      break;
  }
  return s;
}

void source(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::max(0.0, std::min(r, std::min(w, h) / 2));
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Draws one glyph of the icon font with `draw`, `em` points tall, its ink centred on (cx, cy) and turned `turn`
// degrees; the cairo state is saved around it.
template <class Draw>
void withPlacedGlyph(cairo_t* cr, const std::string& name, double cx, double cy, double em, double turn, Draw draw) {
  uint32_t cp = materialIconCodePoint(name);
  if (cp == 0 || em <= 0) return;
  IconFont::shared().with(cp, [&](cairo_font_face_t* face, unsigned index) {
    if (!face || index == 0) return;
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, em);
    cairo_glyph_t g{index, 0, 0};
    cairo_text_extents_t ext;
    cairo_glyph_extents(cr, &g, 1, &ext);
    cairo_translate(cr, cx, cy);
    if (turn != 0) cairo_rotate(cr, turn * M_PI / 180);
    g.x = -(ext.x_bearing + ext.width / 2);
    g.y = -(ext.y_bearing + ext.height / 2);
    draw(g);
    cairo_restore(cr);
  });
}

// One glyph of the icon font, `em` points tall, its ink centred on (cx, cy) and turned `turn` degrees.
void drawGlyph(cairo_t* cr, const std::string& name, double cx, double cy, double em, const Rgba& ink, double turn) {
  if (!ink.set()) return;
  withPlacedGlyph(cr, name, cx, cy, em, turn, [&](cairo_glyph_t& g) {
    source(cr, ink);
    cairo_show_glyphs(cr, &g, 1);
  });
}

// A badge on a glyph `em` points tall centred on (cx, cy): a disc of the ink at the glyph's lower right, kept
// apart from the glyph by a narrow gap, with the badge's glyph cut out of it. The gap and the cut show what lies
// under the glyph: the shape's fill, or nothing on a bare glyph.
void drawBadge(cairo_t* cr, const std::string& name, double cx, double cy, double em, const Rgba& ink, const Rgba& fill,
               double size = 0.5) {
  if (name.empty() || em <= 0 || !ink.set()) return;
  // A larger badge stands a little further out, so it covers no more of the glyph than it must.
  const double r = em * size / 2, out = em * 0.34 + (r - em * 0.25) * 0.5;
  const double bx = cx + out, by = cy + out, gap = em * 0.08;
  // Puts the fill (or nothing) in place of whatever `shape` covers, in one pass whose soft edge blends into what
  // lies around, so neither the glyph under it nor a seam shows.
  auto cut = [&](const std::function<void(const Rgba&)>& shape) {
    cairo_save(cr);
    cairo_set_operator(cr, fill.set() ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_CLEAR);
    shape(fill.set() ? fill : ink);
    cairo_restore(cr);
  };
  auto disc = [&](double radius) {
    return [&, radius](const Rgba& colour) {
      source(cr, colour);
      cairo_arc(cr, bx, by, radius, 0, 2 * M_PI);
      cairo_fill(cr);
    };
  };
  cut(disc(r + gap));
  disc(r)(ink);
  cut([&](const Rgba& colour) { drawGlyph(cr, name, bx, by, r * 1.5, colour, 0); });
}

// A caption centred in `box`, one or two lines, shrunk to fit.
void drawCaption(cairo_t* cr, const std::string& text, CGRect box, double size, const Rgba& ink, bool bold) {
  if (text.empty() || box.size.width <= 0 || box.size.height <= 0) return;
  auto colour = UIColor::colorWithRed(ink.r, ink.g, ink.b, ink.a);
  TextLayoutSpec spec;
  spec.width = box.size.width;
  spec.numberOfLines = 2;
  spec.alignment = NSTextAlignmentCenter;
  spec.lineBreakMode = NSLineBreakByTruncatingTail;
  TextLayout layout;
  for (double s = size; s >= 5; s -= 0.5) {
    auto font = bold ? UIFont::boldSystemFontOfSize(s) : UIFont::systemFontOfSize(s);
    layout = TextLayout::make(text, font, colour, spec);
    if (!layout.truncated() && layout.size().height <= box.size.height) break;
  }
  double y = box.origin.y + (box.size.height - layout.size().height) / 2;
  layout.draw(cr, CGRectMake(box.origin.x, y, box.size.width, layout.size().height));
}

// The application's mark: a rounded square in the brand colour with a white camera, `side` points wide.
void drawMark(cairo_t* cr, double x, double y, double side) {
  const Rgba teal{0x21 / 255.0, 0xC9 / 255.0, 0xB8 / 255.0, 1}, deep{0x13 / 255.0, 0x9E / 255.0, 0x91 / 255.0, 1};
  cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x, y + side);
  cairo_pattern_add_color_stop_rgba(p, 0, teal.r, teal.g, teal.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, deep.r, deep.g, deep.b, 1);
  roundedRect(cr, x, y, side, side, side * 0.24);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  drawGlyph(cr, "videocam", x + side / 2, y + side / 2, side * 0.62, Rgba{1, 1, 1, 1}, 0);
}

void fillGradient(cairo_t* cr, double w, double h, const Rgba& top, const Rgba& bottom, double end = 1,
                  double start = 0) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, h * std::min(start, end), 0, h * end);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A switch's white knob at one end of its track, with a soft shadow under it, as the UI kit's switch draws it.
void drawKnob(cairo_t* cr, double w, double h, bool right) {
  const double inset = std::max(1.5, h * 0.07), r = h / 2 - inset;
  const double cx = right ? w - inset - r : inset + r, cy = h / 2;
  cairo_set_source_rgba(cr, 0, 0, 0, 0.14);
  cairo_arc(cr, cx, cy + std::max(0.5, h * 0.025), r + 0.3, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

// A glyph with a halo of `halo` around its outline, so it stands clear of what it overlaps.
void drawGlyphHalo(cairo_t* cr, const std::string& name, double cx, double cy, double em, const Rgba& ink,
                   const Rgba& halo, double width) {
  withPlacedGlyph(cr, name, cx, cy, em, 0, [&](cairo_glyph_t& g) {
    cairo_glyph_path(cr, &g, 1);
    source(cr, halo);
    cairo_set_line_width(cr, width * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_new_path(cr);
    source(cr, ink);
    cairo_show_glyphs(cr, &g, 1);
  });
}

Rgba faded(Rgba c, double share) {
  c.a *= share;
  return c;
}

// A phone standing at (px, cy), `ph` tall, its screen lit in the ink's tint, and the waves it sends towards the
// right, ending at `reach`.
void drawPhoneSending(cairo_t* cr, double px, double cy, double ph, double reach, const Rgba& ink, double side) {
  const double pw = ph * 0.54, x = px - pw / 2, y = cy - ph / 2, r = pw * 0.2;
  const double lw = std::max(1.2, side * 0.014);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
  roundedRect(cr, x, y + lw, pw, ph, r);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  roundedRect(cr, x, y, pw, ph, r);
  cairo_fill_preserve(cr);
  source(cr, faded(ink, 0.7));
  cairo_set_line_width(cr, lw);
  cairo_stroke(cr);
  source(cr, faded(ink, 0.14));
  roundedRect(cr, x + pw * 0.12, y + ph * 0.12, pw * 0.76, ph * 0.72, r * 0.4);
  cairo_fill(cr);
  source(cr, faded(ink, 0.5));
  roundedRect(cr, px - pw * 0.14, y + ph * 0.055, pw * 0.28, std::max(1.0, ph * 0.025), ph * 0.0125);
  cairo_fill(cr);
  // Three waves from the phone's side, fading as they go, no taller than the phone's half.
  const double gap = std::max(0.0, reach - (px + pw / 2)), span = std::min(gap * 0.8, ph * 0.42);
  const double from = px + pw / 2 + (gap - span) / 2;
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.5, side * 0.02));
  for (int i = 0; i < 3; ++i) {
    const double radius = span * (0.3 + 0.33 * i);
    if (radius <= 0) break;
    source(cr, faded(ink, 0.85 - 0.25 * i));
    cairo_new_sub_path(cr);
    cairo_arc(cr, from, cy, radius, -M_PI / 4.5, M_PI / 4.5);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// A timer's dial: a ring with its hour ticks round the middle on the page's own background (the scene's fill
// only when it has one), the subject small above the middle, which is left for the count the page writes there.
void drawDial(cairo_t* cr, const Spec& s) {
  const double w = s.width, h = s.height, side = std::min(w, h);
  if (s.fill.set()) fillGradient(cr, w, h, s.fill, s.to.set() ? s.to : s.fill, s.end, s.start);
  const double R = side * 0.42, lw = std::max(1.5, side * 0.025), dx = w / 2, dy = h / 2;
  source(cr, s.disc.set() ? s.disc : Rgba{1, 1, 1, 1});
  cairo_arc(cr, dx, dy, R, 0, 2 * M_PI);
  cairo_fill(cr);
  source(cr, faded(s.ink, 0.3));
  cairo_set_line_width(cr, lw);
  cairo_arc(cr, dx, dy, R - lw / 2, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.0, lw * 0.6));
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6, r0 = R - lw * 2.4, r1 = R - lw * (i % 3 == 0 ? 4.2 : 3.4);
    source(cr, faded(s.ink, i % 3 == 0 ? 0.6 : 0.3));
    cairo_move_to(cr, dx + r0 * std::sin(a), dy - r0 * std::cos(a));
    cairo_line_to(cr, dx + r1 * std::sin(a), dy - r1 * std::cos(a));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  if (!s.glyph.empty()) drawGlyph(cr, s.glyph, dx, dy - R * 0.42, R * 0.3, s.ink, s.turn);
}

void drawScene(cairo_t* cr, const Spec& s) {
  const double w = s.width, h = s.height, side = std::min(w, h);
  if (s.figure == "dial") return drawDial(cr, s);
  Rgba top = s.fill.set() ? s.fill : Rgba{0.96, 0.97, 0.98, 1};
  fillGradient(cr, w, h, top, s.to.set() ? s.to : top, s.end, s.start);
  // Two soft rings behind the subject, in the glyph's colour.
  Rgba soft = s.ink;
  soft.a *= 0.08;
  source(cr, soft);
  cairo_arc(cr, w * 0.82, h * 0.18, side * 0.28, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, w * 0.14, h * 0.86, side * 0.22, 0, 2 * M_PI);
  cairo_fill(cr);
  const bool caption = !s.text.empty();
  const bool tall = h > w * 1.3;
  double cy = caption ? h * (tall ? 0.40 : 0.42) : h * (s.mark && !tall ? 0.46 : 0.45);
  double disc = side * (tall ? 0.42 : 0.56);
  // A scene whose page lays texts over it puts its subject aside (`at`), smaller, where the texts leave room.
  const bool aside = s.atX >= 0;
  const double cx = aside ? w * s.atX : w / 2;
  if (aside) {
    cy = h * s.atY;
    if (s.scale > 0) disc = side * s.scale;
  }
  if (s.figure == "phone" && !s.glyph.empty()) {
    // The phone at the left sends to the subject at the right.
    const double room = s.mark ? h * 0.84 : h, fy = room * 0.5;
    const double ph = std::min(room * 0.62, w * 0.36), dd = std::min(room * 0.56, w * 0.34);
    const double sx = w * 0.7;
    drawPhoneSending(cr, w * 0.26, fy, ph, sx - dd / 2, s.ink, side);
    Rgba d = s.disc.set() ? s.disc : Rgba{1, 1, 1, 1};
    source(cr, d);
    cairo_arc(cr, sx, fy, dd / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    drawGlyph(cr, s.glyph, sx, fy, dd * 0.58, s.ink, s.turn);
    if (s.mark) {
      double m = std::max(8.0, side * 0.11);
      drawMark(cr, (w - m) / 2, h - m - side * 0.05, m);
    }
    return;
  }
  if (s.glyph.empty()) {
    // A launch or splash picture: the mark itself is the subject.
    double m = side * (tall ? 0.30 : 0.42);
    drawMark(cr, cx - m / 2, cy - m / 2, m);
  } else {
    if (s.figure == "press") {
      // The subject rings as it is pressed: two ripples round its disc, which gives them room.
      disc *= 0.82;
      cairo_set_line_width(cr, std::max(1.0, side * 0.012));
      for (int i = 1; i <= 2; ++i) {
        source(cr, faded(s.ink, 0.3 / i));
        cairo_arc(cr, cx, cy, disc / 2 + side * 0.045 * i, 0, 2 * M_PI);
        cairo_stroke(cr);
      }
    }
    Rgba d = s.disc.set() ? s.disc : Rgba{1, 1, 1, 1};
    source(cr, d);
    cairo_arc(cr, cx, cy, disc / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    if (s.ring.set()) {
      source(cr, s.ring);
      cairo_set_line_width(cr, std::max(1.0, side * 0.015));
      cairo_arc(cr, cx, cy, disc / 2 + side * 0.04, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
    drawGlyph(cr, s.glyph, cx, cy, disc * 0.62, s.ink, s.turn);
    if (s.figure == "press") {
      // A finger on the subject's lower right, ringed in the disc's colour so it stands clear of the glyph.
      drawGlyphHalo(cr, "touch_app", cx + disc * 0.3, cy + disc * 0.3, disc * 0.42, s.ink, d, disc * 0.035);
    }
  }
  double below = cy + (s.glyph.empty() ? side * (tall ? 0.15 : 0.21) : disc / 2);
  if (caption) {
    double room = std::min(h - below - (s.mark ? side * 0.16 : 0), h * 0.22);
    drawCaption(cr, s.text, CGRectMake(w * 0.06, below + h * 0.02, w * 0.88, std::max(0.0, room - h * 0.02)),
                std::max(8.0, std::min(tall ? 22.0 : 15.0, side * 0.1)), s.ink, tall);
  }
  if (s.mark && !s.glyph.empty()) {
    double m = std::max(8.0, side * (tall ? 0.09 : 0.13));
    drawMark(cr, (w - m) / 2, h - m - side * 0.05, m);
  }
}

void drawSpec(cairo_t* cr, const Spec& raw) {
  const Spec s = styled(raw);
  const double w = s.width, h = s.height, side = std::min(w, h);
  const bool caption = !s.text.empty();
  double glyphShare = s.scale > 0 ? s.scale : 0.6;
  switch (s.shape) {
    case Shape::Scene:
      drawScene(cr, s);
      return;
    case Shape::Bar:
      fillGradient(cr, w, h, s.fill, s.to, s.end, s.start);
      return;
    case Shape::Mark:
      drawMark(cr, (w - side) / 2, (h - side) / 2, side);
      return;
    case Shape::Glyph:
      glyphShare = s.scale > 0 ? s.scale : 1.0;
      break;
    case Shape::Circle:
      if (s.fill.set()) {
        source(cr, s.fill);
        cairo_arc(cr, w / 2, h / 2, side / 2, 0, 2 * M_PI);
        cairo_fill(cr);
      }
      if (s.ring.set()) {
        double lw = s.line > 0 ? std::min(s.line, side / 2) : std::clamp(side * 0.06, 1.0, 4.0);
        source(cr, s.ring);
        cairo_set_line_width(cr, lw);
        if (s.arcTo > s.arcFrom) {
          // A gauge's segment: round ends, angles counted clockwise from twelve o'clock.
          cairo_save(cr);
          cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
          cairo_arc(cr, w / 2, h / 2, side / 2 - lw / 2, (s.arcFrom - 90) * M_PI / 180, (s.arcTo - 90) * M_PI / 180);
          cairo_stroke(cr);
          cairo_restore(cr);
        } else {
          cairo_arc(cr, w / 2, h / 2, side / 2 - lw / 2, 0, 2 * M_PI);
          cairo_stroke(cr);
        }
      }
      break;
    case Shape::Callout: {
      // A rounded box under a pointer in the middle of its top edge; the pointer takes the top seventh, so a
      // caption laid over the rest stays in the box. One path: a translucent fill covers the join once.
      const double tip = h / 7, r = s.radius >= 0 ? s.radius : (h - tip) * 0.22;
      if (s.fill.set()) {
        cairo_new_path(cr);
        roundedRect(cr, 0, tip, w, h - tip, r);
        cairo_new_sub_path(cr);
        cairo_move_to(cr, w / 2 - tip * 1.2, tip + 0.5);
        cairo_line_to(cr, w / 2, 0);
        cairo_line_to(cr, w / 2 + tip * 1.2, tip + 0.5);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        source(cr, s.fill);
        cairo_fill(cr);
      }
      break;
    }
    case Shape::Round:
    case Shape::Pill: {
      double r = s.shape == Shape::Pill ? side / 2 : (s.radius >= 0 ? s.radius : side * 0.22);
      if (s.fill.set()) {
        roundedRect(cr, 0, 0, w, h, r);
        if (s.to.set()) {
          cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
          cairo_pattern_add_color_stop_rgba(p, 0, s.fill.r, s.fill.g, s.fill.b, s.fill.a);
          cairo_pattern_add_color_stop_rgba(p, 1, s.to.r, s.to.g, s.to.b, s.to.a);
          cairo_set_source(cr, p);
          cairo_fill(cr);
          cairo_pattern_destroy(p);
        } else {
          source(cr, s.fill);
          cairo_fill(cr);
        }
      }
      if (s.ring.set()) {
        double lw = s.line > 0 ? std::min(s.line, side / 2) : std::clamp(side * 0.05, 1.0, 3.0);
        roundedRect(cr, lw / 2, lw / 2, w - lw, h - lw, std::max(0.0, r - lw / 2));
        source(cr, s.ring);
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
      }
      if (s.knob != 0) drawKnob(cr, w, h, s.knob > 0);
      break;
    }
  }
  if (s.glyph.empty()) {
    if (caption) drawCaption(cr, s.text, CGRectMake(w * 0.08, 0, w * 0.84, h), std::max(6.0, h * 0.5), s.ink, true);
    return;
  }
  const double em = side * glyphShare;
  if (!caption) {
    const double cx = s.atX >= 0 ? w * s.atX : w / 2, cy = s.atY >= 0 ? h * s.atY : h / 2;
    // With a badge the glyph stands a little up and to the left, so the pair is centred together.
    const double aside = s.badge.empty() ? 0 : em * (0.06 + (s.badgeSize - 0.5) * 0.3);
    // A bare glyph with a disc stands on a chip: a disc a little larger than the glyph, resting on a soft shadow,
    // outlined by the ring when there is one (a pad's buttons on the pad).
    if (s.shape == Shape::Glyph && s.disc.set()) {
      const double r = std::min(side / 2, s.radius > 0 ? s.radius : em * 0.88);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.06 * s.disc.a);
      cairo_arc(cr, cx, cy + std::max(0.5, r * 0.04), r + 0.5, 0, 2 * M_PI);
      cairo_fill(cr);
      source(cr, s.disc);
      cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
      cairo_fill(cr);
      if (s.ring.set()) {
        const double lw = s.line > 0 ? s.line : std::max(1.0, r * 0.04);
        source(cr, s.ring);
        cairo_set_line_width(cr, lw);
        cairo_arc(cr, cx, cy, r - lw / 2, 0, 2 * M_PI);
        cairo_stroke(cr);
      }
    }
    drawGlyph(cr, s.glyph, cx - aside, cy - aside, em, s.ink, s.turn);
    const Rgba under = s.shape != Shape::Glyph ? s.fill : s.disc.set() ? s.disc : Rgba{};
    drawBadge(cr, s.badge, cx - aside, cy - aside, em, s.ink, under, s.badgeSize);
  } else if (w >= 1.8 * h) {
    // A wide button: the glyph on the left, its caption beside it.
    double g = h * 0.62;
    drawGlyph(cr, s.glyph, h * 0.55, h / 2, g, s.ink, s.turn);
    drawCaption(cr, s.text, CGRectMake(h * 1.0, 0, w - h * 1.1, h), h * 0.36, s.ink, false);
  } else if (s.shape == Shape::Circle) {
    // The caption keeps inside the disc: its box is as wide as the disc's chord at the box's lower edge, so no
    // letter stands outside the fill, where the ink would meet the page under the picture.
    const double r = side / 2, top = h * 0.60, bottom = h * 0.84, dy = bottom - h / 2;
    const double chord = 2 * std::sqrt(std::max(0.0, r * r - dy * dy)) * 0.92;
    drawGlyph(cr, s.glyph, w / 2, h * 0.36, side * 0.42, s.ink, s.turn);
    drawCaption(cr, s.text, CGRectMake((w - chord) / 2, top, chord, bottom - top), std::max(6.0, h * 0.15), s.ink,
                true);
  } else {
    double g = side * 0.46;
    drawGlyph(cr, s.glyph, w / 2, h * 0.38, g, s.ink, s.turn);
    drawCaption(cr, s.text, CGRectMake(w * 0.06, h * 0.62, w * 0.88, h * 0.32), std::max(6.0, h * 0.16), s.ink, true);
  }
}

// Whether the picture drawn from `raw` at `scale` into `pw` x `ph` pixels leaves every pixel opaque: a scene or a
// bar is first filled edge to edge with its gradient, which covers every pixel wholly when both its ends are opaque
// and the picture's size falls on whole pixels.
bool opaqueAt(const Spec& raw, int pw, int ph, double scale) {
  const Spec s = styled(raw);
  if (pw != raw.width * scale || ph != raw.height * scale) return false;
  if (s.shape == Shape::Scene) {
    if (s.figure == "dial" && !s.fill.set()) return false;  // a dial without a fill stands on the page
    const Rgba top = s.fill.set() ? s.fill : Rgba{0.96, 0.97, 0.98, 1};
    return top.a >= 1 && (s.to.set() ? s.to : top).a >= 1;
  }
  return s.shape == Shape::Bar && s.fill.a >= 1 && s.to.a >= 1;
}

// Half a million pixels: the smallest phone screen's worth (640 x 960 is 614,400).
constexpr int64_t kScreenPixels = 500000;

std::mutex g_drawnMu;
std::map<std::string, std::shared_ptr<UIImage>> g_drawn;  // guarded by g_drawnMu; table path, name, scale
std::mutex g_missingMu;
bool g_recordMissing = false;     // guarded by g_missingMu
std::set<std::string> g_missing;  // guarded by g_missingMu

}  // namespace

uint32_t materialIconCodePoint(const std::string& name) { return IconFont::shared().codePoint(name); }

std::shared_ptr<UIImage> tablePicture(const std::string& name, double scale) {
  auto table = currentTable();
  const Spec* found = table->find(name);
  if (!found) return nullptr;
  scale = scale >= 3 ? 3 : scale >= 2 ? 2 : 1;
  std::string key = NSBundle::mainBundle().bundlePath() + '\0' + name + '\0' + std::to_string(scale) + '\0' +
                    std::to_string(reinterpret_cast<uintptr_t>(table.get()));
  {
    std::lock_guard<std::mutex> lk(g_drawnMu);
    auto d = g_drawn.find(key);
    if (d != g_drawn.end()) return d->second;
  }
  const Spec& spec = *found;
  int pw = std::max(1, static_cast<int>(std::lround(spec.width * scale)));
  int ph = std::max(1, static_cast<int>(std::lround(spec.height * scale)));
  // Drawn when its pixels are first wanted: many pictures a launch hands to its views (pages out of sight, a
  // cover not yet shown, state variants) are never drawn or drawn later.
  auto image = std::make_shared<UIImage>(pw, ph, scale, [table, &spec, pw, ph, scale]() -> cairo_surface_t* {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    drawSpec(cr, spec);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  });
  image->name = name;
  image->opaque = opaqueAt(spec, pw, ph, scale);
  // An illustration of a screen's size shown stretched (a guide's page filling the window) is drawn at the size it
  // is shown: its own size would be a screen's worth of pixels, drawn and then resampled into as many again. Smaller
  // pictures keep their pixels.
  if (spec.shape == Shape::Scene && int64_t(pw) * ph >= kScreenPixels)
    image->setRecipe([table, &spec](cairo_t* cr) { drawSpec(cr, spec); });
  std::lock_guard<std::mutex> lk(g_drawnMu);
  return g_drawn.emplace(key, image).first->second;
}

std::vector<std::string> tablePictureNames() {
  std::vector<std::string> out;
  for (const auto& [name, spec] : currentTable()->whole().pictures) out.push_back(name);
  return out;
}

std::vector<std::string> tablePictureErrors() { return currentTable()->whole().errors; }

void setRecordsMissingPictures(bool on) {
  std::lock_guard<std::mutex> lk(g_missingMu);
  g_recordMissing = on;
  if (on) g_missing.clear();
}
std::set<std::string> missingPictures() {
  std::lock_guard<std::mutex> lk(g_missingMu);
  return g_missing;
}
void noteMissingPicture(const std::string& name) {
  std::lock_guard<std::mutex> lk(g_missingMu);
  if (g_recordMissing) g_missing.insert(name);
}

}  // namespace tv
