/*
 * Opens C stdio files for callers that cannot go on without them, so the returned handle is never
 * null.
 */
#include "cpp/OmbrixIoUtility.h"

#include <cstdlib>

#include "cpp/OmbrixDisplayImpl.h"

FILE* openFileOrExit(const std::string& component, const std::string& path, const char* mode) {
    FILE* file = fopen(path.c_str(), mode);
    if (file != nullptr) return file;
    OmbrixPrintError("cpp/OmbrixIoUtility", 19, component.c_str(), "Cannot open file named %s", path.c_str());
    exit(2);
}
