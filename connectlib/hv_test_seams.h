// Test seams of the connect library: what lets one test program run many library tests in one process.
#pragma once

// Forgets the interface's numbers, types, waits and handle counter, as a fresh process has them. The engines
// keep their own state.
void hv_reset_interface_for_tests();

// Stops the old engine's thread (the next library start runs it again) and lets go of every device and
// cat-eye it holds, as a removal of their numbers does.
void hv_reset_old_engine_for_tests();
