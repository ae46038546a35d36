#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// How many times `part` occurs in `text`, overlapping occurrences included.
size_t count_of(const std::string& text, const std::string& part);

// `text`, `times` times over.
std::string repeat(const std::string& text, size_t times);

// The header of an error report in the name of `component` from `source` (a path without extension) at
// `line`, as the report functions print it.
std::string error_header(const std::string& component, const std::string& source, int line);

}  // namespace test_support
