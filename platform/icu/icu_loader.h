// ICU (libicuuc, libicui18n), opened on first use. Linked into the program it costs every fresh process its two
// libraries and their data, loaded and relocated before `main`, although a launch draws its first screen without
// a regular expression or a UTF-16 count; so the code that needs them calls ICU's C interface through `tvicu::`
// here, and the first such call opens it.
// It opens through the shared loader (platform/loader). A caller that can report a failure asks `tvicu::load`
// first; a call before a successful load ends the program with the reason, as a missing library at the start
// would.
#pragma once

#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/uchar.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

// Every function of the libraries our code calls, with the library it lives in. The headers rename each to its
// versioned export (u_foldCase is u_foldCase_72), which the table's names follow.
#define TV_ICU_FUNCTIONS(X)   \
  X(uc, u_errorName)          \
  X(uc, u_foldCase)           \
  X(uc, u_isUWhiteSpace)      \
  X(uc, u_strFindFirst)       \
  X(uc, u_strFindLast)        \
  X(uc, u_strFromUTF8WithSub) \
  X(uc, u_strToUTF8WithSub)   \
  X(i18n, uregex_clone)       \
  X(i18n, uregex_close)       \
  X(i18n, uregex_end)         \
  X(i18n, uregex_findNext)    \
  X(i18n, uregex_matches)     \
  X(i18n, uregex_open)        \
  X(i18n, uregex_replaceAll)  \
  X(i18n, uregex_setRegion64) \
  X(i18n, uregex_setText)     \
  X(i18n, uregex_start)

namespace tvicu {

struct Table {
#define TV_ICU_SLOT(lib, name) decltype(&::name) name = nullptr;
  TV_ICU_FUNCTIONS(TV_ICU_SLOT)
#undef TV_ICU_SLOT
};

// Opens the libraries once for the process (a second caller waits for the first opening and gets its result);
// false, with the library or function that is missing in `why`, when they cannot be opened.
bool load(std::string* why = nullptr);

// Whether this process has opened them (a test's view of the launch).
bool loaded();

// The opened table (see the header's opening for a call before a successful load).
const Table& table();

// tvicu::u_foldCase(...) and so on: the same call, through the table.
#define TV_ICU_CALL(lib, name)                                          \
  template <class... A>                                                 \
  inline auto name(A&&... a)->decltype(::name(std::forward<A>(a)...)) { \
    return table().name(std::forward<A>(a)...);                         \
  }
TV_ICU_FUNCTIONS(TV_ICU_CALL)
#undef TV_ICU_CALL

// The text in UTF-16, each ill-formed part of the UTF-8 one U+FFFD (as ICU's own strings read UTF-8).
std::u16string utf16(std::string_view utf8);
// The text in UTF-8, an unpaired surrogate as U+FFFD.
std::string utf8(std::u16string_view utf16);

// A regular expression or matcher of ICU's, closed with its owner. One exists only once the libraries are open, so
// closing it asks nothing of the loader (an expression kept for the process may go after the loader has).
struct RegexClose {
  void operator()(URegularExpression* r) const;
};
using Regex = std::unique_ptr<URegularExpression, RegexClose>;

// The pattern compiled with UREGEX_... flags; null with `status` set when it does not compile. The empty pattern
// compiles (matching the empty text), as ICU's own pattern class compiles it.
Regex compile(std::string_view pattern, uint32_t flags, UErrorCode* status);

}  // namespace tvicu
