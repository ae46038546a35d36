#include "cpp/display_redirect.h"

namespace {

int print_to_stdout(const char* format, va_list args) { return vprintf(format, args); }

}  // namespace

extern "C" {

OmbrixPrint_t OmbrixPrint = doOmbrixPrint;
OmbrixvPrint_t OmbrixvPrint = print_to_stdout;
OmbrixFlush_t OmbrixFlush = fflush;

int doOmbrixPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (log_file != nullptr) {
        // A va_list may be walked only once.
        va_list for_log;
        va_copy(for_log, args);
        vfprintf(log_file, format, for_log);
        va_end(for_log);
    }
    const int count = vprintf(format, args);
    va_end(args);
    return count;
}
}
