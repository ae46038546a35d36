#include "tests/support/text.h"

namespace test_support {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character finds overlaps, so "aa" occurs twice in "aaa"; an empty part
    // counts size + 1 times.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string repeat(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

std::string error_header(const std::string& component, const std::string& source, int line) {
    return "\nOmbrixLib Error  : [" + component + "](" + source + ":" + std::to_string(line) + ")\n";
}

}  // namespace test_support
