#pragma once

#include <map>
#include <string>

namespace test_support {

// The text of a configfiles.json whose 22 maps are all empty, in the order configfiles.avsc gives them: the
// base of tests that splice in the entries they need (the shipped index configures the whole platform).
std::string empty_index_json();

// The empty index with some maps filled: `entries` gives, per map name, the text between the map's braces
// (kept as written, so a test can repeat a key). A name that is no map of the index throws.
std::string index_json_with(const std::map<std::string, std::string>& entries);

// Writes `index_json` as configfiles.json, beside a copy of the shipped configfiles.avsc, into `dir`.
void write_index_files(const std::string& dir, const std::string& index_json);

}  // namespace test_support
