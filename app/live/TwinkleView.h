// The recording badge lives with the video tiles, which hide it when a recording stops.
#pragma once

#include "app/live/multiscreen/TwinkleView.h"
