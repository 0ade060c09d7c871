/*
 * Keeps two process-wide tables under one mutex: view builders by file name, and scene factories
 * by storyboard and identifier. Registration fills them. A load copies the function out under the
 * lock and runs it after the lock is released. The nib and storyboard objects hold just a name, so
 * they look the tables up afresh at each use and see later registrations or a reset.
 */
#include "platform/uikit/nib.h"

#include <map>
#include <mutex>

#include "platform/uikit/checks.h"
#include "platform/uikit/table_view.h"

namespace tv {

namespace {
struct Scenes {
  std::map<std::string, SceneFactory> byId;
  // Empty until a scene is registered as initial; a later initial scene replaces an earlier one.
  std::string initial;
};
std::mutex g_mu;
std::map<std::string, NibBuilder> g_nibs;     // guarded by g_mu
std::map<std::string, Scenes> g_storyboards;  // guarded by g_mu

// Returns a copy, so the builder stays valid if the table changes while it runs; an unknown name
// gives an empty function, which tests false.
NibBuilder findNib(const std::string& name) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = g_nibs.find(name);
  return it == g_nibs.end() ? NibBuilder{} : it->second;
}
}  // namespace

void registerNib(const std::string& name, NibBuilder builder) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_nibs[name] = std::move(builder);
}

bool hasNib(const std::string& name) { return static_cast<bool>(findNib(name)); }

std::vector<std::shared_ptr<UIView>> loadNibNamed(const std::string& name, const std::shared_ptr<UIResponder>& owner) {
  auto builder = findNib(name);  // called outside the lock: a builder may load other files
  if (!builder) {
    uikitWarning("loadNibNamed: no interface file named \"" + name + "\"");
    return {};
  }
  return builder(owner);
}

void registerStoryboardScene(const std::string& storyboard, const std::string& identifier, SceneFactory factory,
                             bool initial) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto& s = g_storyboards[storyboard];
  s.byId[identifier] = std::move(factory);
  if (initial) s.initial = identifier;
}

void resetInterfaceFiles() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_nibs.clear();
  g_storyboards.clear();
}

void registerNibForCellReuseIdentifier(UITableView& table, const std::shared_ptr<UINib>& nib,
                                       const std::string& identifier) {
  if (!nib) return;
  // The closure keeps the name, not the nib object, and looks the builder up for each cell, so
  // replacing the registration changes the cells made afterwards.
  std::string name = nib->name();
  table.registerCellForReuseIdentifier(
      [name](const std::string&) -> std::shared_ptr<UITableViewCell> {
        for (auto& v : loadNibNamed(name, nullptr))
          if (auto c = std::dynamic_pointer_cast<UITableViewCell>(v)) return c;
        uikitWarning("interface file \"" + name + "\" has no cell");
        return nullptr;
      },
      identifier);
}

}  // namespace tv

std::shared_ptr<UINib> UINib::nibWithNibName(const std::string& name) {
  if (!tv::hasNib(name)) return nullptr;
  auto n = std::make_shared<UINib>();
  n->name_ = name;
  return n;
}

std::vector<std::shared_ptr<UIView>> UINib::instantiateWithOwner(const std::shared_ptr<UIResponder>& owner) const {
  return tv::loadNibNamed(name_, owner);
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name) {
  std::lock_guard<std::mutex> lk(tv::g_mu);
  // count rather than operator[], which would add an empty storyboard for an unknown name.
  if (!tv::g_storyboards.count(name)) return nullptr;
  auto s = std::make_shared<UIStoryboard>();
  s->name_ = name;
  return s;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(const std::string& id) const {
  tv::SceneFactory factory;
  {
    std::lock_guard<std::mutex> lk(tv::g_mu);
    auto s = tv::g_storyboards.find(name_);
    if (s != tv::g_storyboards.end()) {
      auto f = s->second.byId.find(id);
      if (f != s->second.byId.end()) factory = f->second;
    }
  }
  // Reached with the lock released: the factory may itself load nibs or scenes, and locking this
  // non-recursive mutex twice on one thread would hang.
  if (!factory) {
    tv::uikitWarning("storyboard \"" + name_ + "\" has no scene \"" + id + "\"");
    return nullptr;
  }
  return factory();
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() const {
  std::string initial;
  {
    std::lock_guard<std::mutex> lk(tv::g_mu);
    auto s = tv::g_storyboards.find(name_);
    if (s != tv::g_storyboards.end()) initial = s->second.initial;
  }
  // No initial scene gives nil without a warning. The lock is already released here, as the call
  // below takes it again.
  if (initial.empty()) return nullptr;
  return instantiateViewControllerWithIdentifier(initial);
}
