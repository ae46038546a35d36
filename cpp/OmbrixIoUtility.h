#pragma once

#include <cstdio>
#include <string>

// Opens `path` with `mode`, or reports in the name of `component` and ends the process with exit code 2.
FILE* openFileOrExit(const std::string& component, const std::string& path, const char* mode);
