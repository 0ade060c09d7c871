// The view tree a shot's JSON holds, flattened in the order it is drawn: what the look checks of a shot read to tell
// which views hold which.
#pragma once

#include <json/value.h>

#include <functional>
#include <vector>

#include "platform/foundation/safe_json.h"

namespace tk::checks::tree {

// A view entry with where it sits in its tree: its parent's index (-1 for a window) and its window's.
struct Node {
  Json::Value view;
  int parent = -1;
  int window = 0;
};

inline std::vector<Node> nodesOf(const Json::Value& tree) {
  std::vector<Node> out;
  int window = 0;
  std::function<void(const Json::Value&, int)> walk = [&](const Json::Value& v, int parent) {
    const int at = int(out.size());
    out.push_back({v, parent, window});
    for (const auto& s : safe::elements(safe::objectForKey(v, "subviews"))) walk(s, at);
  };
  for (const auto& w : safe::elements(safe::objectForKey(tree, "windows"))) {
    walk(w, -1);
    ++window;
  }
  return out;
}

inline bool isAncestor(const std::vector<Node>& nodes, int ancestor, int of) {
  for (int p = nodes[size_t(of)].parent; p >= 0; p = nodes[size_t(p)].parent)
    if (p == ancestor) return true;
  return false;
}

inline bool related(const std::vector<Node>& nodes, int a, int b) {
  return a == b || isAncestor(nodes, a, b) || isAncestor(nodes, b, a);
}

}  // namespace tk::checks::tree
