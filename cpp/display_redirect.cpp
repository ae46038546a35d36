#include "cpp/display_redirect.h"

#include <cerrno>
#include <cstring>

#include "cpp/OmbrixDisplayImpl.h"

namespace {

int print_to_stdout(const char* format, va_list args) { return vprintf(format, args); }

// The first failure of a write to log_file since it was opened.
int log_write_error = 0;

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
        if (vfprintf(log_file, format, for_log) < 0 && log_write_error == 0) log_write_error = errno;
        va_end(for_log);
    }
    const int count = vprintf(format, args);
    va_end(args);
    return count;
}
}

void close_log_file() {
    if (log_file == nullptr) return;
    int error = log_write_error;
    if (error == 0 && ferror(log_file)) error = EIO;
    if (fclose(log_file) != 0 && error == 0) error = errno;
    // Prints after this point go to standard output only.
    log_file = nullptr;
    log_write_error = 0;
    if (error == 0) return;
    OmbrixPrintError("cpp/display_redirect", __LINE__, "sc_main", "Could not write log.txt: %s\n",
                     strerror(error));
}
