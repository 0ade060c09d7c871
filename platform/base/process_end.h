// What the process keeps running for the whole of its life (thread pools, a library's workers) is ended before
// `main` returns, so no thread of ours runs on into the exit, where the statics it uses are destroyed under it.
// Whatever starts such threads registers its end; the program's end runs them, the latest first.
#pragma once

#include <functional>
#include <string>

namespace tv {

// Registers `end` under `name` (a name registered again replaces its end, keeping its place). Any thread.
void atProcessEnd(const std::string& name, std::function<void()> end);
// Runs every registered end once, the latest registered first, with no lock held, and forgets them; an end
// registered meanwhile runs too. Called by the program's end (the host, or a program that runs the application
// beside other parts of its own, once those are gone).
void runProcessEnd();

}  // namespace tv
