#pragma once
// NSRange: a location and a length, shared by the calendar, the text APIs and the views.

struct NSRange {
  unsigned long location = 0;
  unsigned long length = 0;
  bool operator==(const NSRange&) const = default;
};

inline NSRange NSMakeRange(unsigned long location, unsigned long length) { return NSRange{location, length}; }
