#pragma once

#include <string>

namespace test_support {

// The text of a configfiles.json whose 22 maps are all empty, in the order configfiles.avsc gives them: the
// base of tests that splice in the entries they need (the shipped index configures the whole platform).
std::string empty_index_json();

}  // namespace test_support
