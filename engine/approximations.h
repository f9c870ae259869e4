// --approx: the nearest text a target has for a character it lacks.  One table for every
// target; the caller writes an entry only where the target has all of it, else falls back.
#pragma once

#include <string_view>

namespace perekod {

// The approximation of `c`, or an empty view where the table has none.
std::u32string_view ApproximationOf(char32_t c);

}  // namespace perekod
