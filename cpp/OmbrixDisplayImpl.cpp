/*
 * Prints error, warning and verbose reports: each variadic function writes its own header, then
 * hands the message to one shared helper that prints the body, ends it with a newline and flushes.
 */
#include "cpp/OmbrixDisplayImpl.h"

#include <cstdarg>

#include "cpp/display_redirect.h"

namespace {

// The header goes through OmbrixPrint (log and console), the body through OmbrixvPrint (console only).
void print_body_and_flush(const char* format, va_list args) {
    // This consumes args, so a caller may do nothing more with it than va_end.
    OmbrixvPrint(format, args);
    OmbrixPrint("\n");
    // The flush is a pointer that may be unset, hence the test.
    if (OmbrixFlush != nullptr) OmbrixFlush(nullptr);
}

}  // namespace

extern "C" {

int OmbrixPrintError(const char* file, int line, const char* name, const char* format, ...) {
    OmbrixPrint("\nOmbrixLib %s: [%s](%s:%d)\n", "Error  ", name, file, line);
    va_list args;
    va_start(args, format);
    print_body_and_flush(format, args);
    va_end(args);
    return 0;
}

int OmbrixPrintWarning(const char* name, const char* format, ...) {
    OmbrixPrint("\nOmbrixLib %s: [%s]\n", "Warning", name);
    va_list args;
    va_start(args, format);
    print_body_and_flush(format, args);
    va_end(args);
    return 0;
}

int OmbrixPrintVerbose(const char* name, const char* format, ...) {
    OmbrixPrint("\nOmbrixLib %s: [%s]\n", "Verbose", name);
    va_list args;
    va_start(args, format);
    print_body_and_flush(format, args);
    va_end(args);
    return 0;
}
}
