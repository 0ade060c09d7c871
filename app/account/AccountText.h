// Text helpers the account pages share: edits of a field's text counted in UTF-16 units, linked agreement
// sentences and the documents they open.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/font.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/text.h"

class UIViewController;
class UIColor;
class UITextView;
class UITextViewDelegate;

namespace acc {
// The first "%@", "%ld" or "%d" of a format filled with `value`; the format as it is without one.
std::string fill(std::string format, const std::string& value);
// `text` with `range` (UTF-16 units, clamped) replaced by `string`.
std::string replaced(const std::string& text, NSRange range, const std::string& string);
// The text with the first occurrence of each key's text linked to its URL, teal and underlined.
std::shared_ptr<NSMutableAttributedString> linkedText(const std::string& text, const std::shared_ptr<UIFont>& font,
                                                      const std::shared_ptr<UIColor>& color,
                                                      const std::vector<std::pair<std::string, std::string>>& links);
// The read-only, centred line of `text` with the two agreements linked, its links answered by `delegate`; the page
// places it.
std::shared_ptr<UITextView> makeAgreementLine(const std::string& text,
                                              const std::shared_ptr<UITextViewDelegate>& delegate);
// The size a read-only text view needs for its text: at most `maxWidth` wide, as high as its lines.
CGSize fittingSize(const UITextView& view, double maxWidth);

// The in-app web page for an agreement link's scheme ("firstPerson", "secondPerson", "threePerson"); nil for
// any other scheme.
std::shared_ptr<UIViewController> agreementPage(const std::string& scheme);
}  // namespace acc
