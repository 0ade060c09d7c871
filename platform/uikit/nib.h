// Interface files by name: each file is a builder function registered under the file's name that creates its
// views and binds the owner's outlets and actions; storyboards are scenes (controller factories) registered
// by storyboard and identifier. Loading a name nobody registered gives nothing and a warning.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

class UITableView;

namespace tv {

// Creates the file's top-level views in order; `owner` (may be nil) is the File's Owner to bind.
using NibBuilder = std::function<std::vector<std::shared_ptr<UIView>>(const std::shared_ptr<UIResponder>& owner)>;
using SceneFactory = std::function<std::shared_ptr<UIViewController>()>;

void registerNib(const std::string& name, NibBuilder builder);
bool hasNib(const std::string& name);
// [[NSBundle mainBundle] loadNibNamed:owner:options:] — the top-level views (screens take the last one).
std::vector<std::shared_ptr<UIView>> loadNibNamed(const std::string& name, const std::shared_ptr<UIResponder>& owner);
// The same, typed: the last top-level view that is a T, or nil.
template <class T>
std::shared_ptr<T> loadLastNibObject(const std::string& name, const std::shared_ptr<UIResponder>& owner = nullptr) {
  auto all = loadNibNamed(name, owner);
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (auto t = std::dynamic_pointer_cast<T>(*it)) return t;
  return nullptr;
}

// A storyboard's scene; `initial` marks the one instantiateInitialViewController gives.
void registerStoryboardScene(const std::string& storyboard, const std::string& identifier, SceneFactory factory,
                             bool initial = false);
// Forgets every registration (tests).
void resetInterfaceFiles();

}  // namespace tv

class UINib {
 public:
  // nil when no interface file has that name.
  static std::shared_ptr<UINib> nibWithNibName(const std::string& name);
  std::vector<std::shared_ptr<UIView>> instantiateWithOwner(const std::shared_ptr<UIResponder>& owner) const;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class UIStoryboard {
 public:
  // nil when no scene of that storyboard is registered.
  static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name);
  // nil (and a warning, where the phone throws) for an unknown identifier.
  std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(const std::string& identifier) const;
  std::shared_ptr<UIViewController> instantiateInitialViewController() const;

 private:
  std::string name_;
};

namespace tv {
// registerNib:forCellReuseIdentifier: — cells of that identifier come from the file's first top-level cell.
void registerNibForCellReuseIdentifier(UITableView& table, const std::shared_ptr<UINib>& nib,
                                       const std::string& identifier);
}  // namespace tv
