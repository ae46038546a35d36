#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// How many times `part` occurs in `text`, overlapping occurrences included.
size_t count_of(const std::string& text, const std::string& part);

// `text`, `times` times over.
std::string repeat(const std::string& text, size_t times);

}  // namespace test_support
