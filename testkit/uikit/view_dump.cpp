/*
 * Writes a view tree as text by walking it parent first, in subview order; a null root gives an
 * empty string.
 */
#include "testkit/uikit/view_dump.h"

#include <cmath>
#include <cstdio>

#include "platform/uikit/view.h"

namespace tk {

namespace {

std::string num(double v) {
  char buf[32];
  double r = std::round(v * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  std::snprintf(buf, sizeof buf, "%g", r);
  return buf;
}

void dump(const UIView& v, int depth, std::string& out) {
  CGRect f = v.frame();
  out += std::string(static_cast<size_t>(depth) * 2, ' ');
  out += v.className() + " frame=(" + num(f.origin.x) + "," + num(f.origin.y) + "," + num(f.size.width) + "," +
         num(f.size.height) + ") tag=" + std::to_string(v.tag()) + " text=\"" + v.dumpText() + "\" image=\"" +
         v.dumpImageName() + "\" hidden=" + (v.isHidden() ? "1" : "0") + " alpha=" + num(v.alpha()) + "\n";
  for (const auto& s : v.subviews()) dump(*s, depth + 1, out);
}

}  // namespace

std::string dumpViewTree(const std::shared_ptr<UIView>& root) {
  std::string out;
  if (root) dump(*root, 0, out);
  return out;
}

}  // namespace tk
