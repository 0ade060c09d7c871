// What a bench that draws the application's pages needs for an honest figure: the bundle it draws from, checked
// readable before anything is measured, and a record of every picture the pages asked for that the bundle lacks.
// A page drawn without its pictures or texts is cheaper than the page, so such a run reports no figure.
#pragma once

#include <string>

#include "testkit/foundation/foundation_fixture.h"

namespace tk {

// Makes `bundle` (the source tree's resources/ unless given) the application's bundle and starts recording the
// pictures asked for that it lacks. False, with a line on stderr, when its picture table or its English string
// table cannot be read.
bool useBenchBundle(const std::string& bundle = sourceResources());

// True when every picture asked for since useBenchBundle was found; else false, with a line on stderr naming one.
bool benchPicturesFound();

}  // namespace tk
