// What benches, soaks and the demo's end read about their own process.
#pragma once

#include <string>
#include <vector>

namespace tk {

// Resident memory of this process in kB (0 when it cannot be read).
long rssKb();

// The names of this process's threads other than the calling one, as the kernel keeps them (15 bytes), sorted.
std::vector<std::string> otherThreadNames();

// Open file descriptors of this process, and of them the event descriptors (eventfd).
int openDescriptors();
int eventDescriptors();

// Whether a library whose file name holds `fragment` ("libcurl.so") is mapped into this process.
bool libraryMapped(const char* fragment);

}  // namespace tk
