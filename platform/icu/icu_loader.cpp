#include "platform/icu/icu_loader.h"

#include <climits>

#include "platform/loader/lazy_library.h"

namespace tvicu {
namespace {

#define TV_ICU_STR2(x) #x
#define TV_ICU_STR(x) TV_ICU_STR2(x)

// libicui18n needs libicuuc; the exact version the program was built against: the exported names carry it.
enum Library : size_t { uc, i18n };
enum Function : size_t {
#define TV_ICU_INDEX(lib, name) f_##name,
  TV_ICU_FUNCTIONS(TV_ICU_INDEX)
#undef TV_ICU_INDEX
};

Table g_table;

std::string fill(const tv::LazyLibrary& l) {
#define TV_ICU_FILL(lib, name) g_table.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_ICU_FUNCTIONS(TV_ICU_FILL)
#undef TV_ICU_FILL
  return "";
}

tv::LazyLibrary& library() {
  static tv::LazyLibrary l("ICU", {"libicuuc.so." U_ICU_VERSION_SHORT, "libicui18n.so." U_ICU_VERSION_SHORT},
                           {
  // Stringised after expansion: the versioned name the library exports.
#define TV_ICU_SYMBOL(lib, name) {lib, TV_ICU_STR(name)},
                               TV_ICU_FUNCTIONS(TV_ICU_SYMBOL)
#undef TV_ICU_SYMBOL
                           },
                           fill);
  return l;
}

}  // namespace

bool load(std::string* why) { return library().load(why); }

bool loaded() { return library().loaded(); }

const Table& table() {
  library().require();
  return g_table;
}

std::u16string utf16(std::string_view utf8) {
  // Each byte gives at most one unit (four bytes two), so the text fits at once.
  if (utf8.empty() || utf8.size() > size_t(INT32_MAX)) return {};
  std::u16string out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  tvicu::u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &length, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                              nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(length) : 0);
  return out;
}

std::string utf8(std::u16string_view utf16) {
  // Each unit gives at most three bytes.
  if (utf16.empty() || utf16.size() > size_t(INT32_MAX / 3)) return {};
  std::string out(utf16.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  tvicu::u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, utf16.data(), int32_t(utf16.size()), 0xFFFD,
                            nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(length) : 0);
  return out;
}

void RegexClose::operator()(URegularExpression* r) const {
  if (r) g_table.uregex_close(r);
}

Regex compile(std::string_view pattern, uint32_t flags, UErrorCode* status) {
  const std::u16string source = utf16(pattern);
  // The C interface refuses a length of 0 but takes the empty text by its terminator.
  const int32_t length = source.empty() ? -1 : int32_t(source.size());
  UParseError parse{};
  Regex r(tvicu::uregex_open(source.c_str(), length, flags, &parse, status));
  if (U_FAILURE(*status)) r.reset();
  return r;
}

}  // namespace tvicu
