#include "cpp/display_redirect.h"

#include <cerrno>
#include <cstring>

#include "cpp/OmbrixDisplayImpl.h"

namespace {

int print_to_stdout(const char* format, va_list args) { return vprintf(format, args); }

// The first failure of a write to log_file since it was opened.
int log_write_error = 0;

void note_log_error(int error) {
    if (log_write_error == 0) log_write_error = error != 0 ? error : EIO;
}

// fflush, with log_file flushed on its own first: a failure of its writes (a full disk) is then known by its
// errno, which a flush of every stream would leave as the stream's error flag alone.
int flush_streams(FILE* stream) {
    if (log_file != nullptr && (stream == nullptr || stream == log_file) && fflush(log_file) != 0) {
        note_log_error(errno);
    }
    return fflush(stream);
}

}  // namespace

extern "C" {

OmbrixPrint_t OmbrixPrint = doOmbrixPrint;
OmbrixvPrint_t OmbrixvPrint = print_to_stdout;
OmbrixFlush_t OmbrixFlush = flush_streams;

int doOmbrixPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (log_file != nullptr) {
        // A va_list may be walked only once.
        va_list for_log;
        va_copy(for_log, args);
        if (vfprintf(log_file, format, for_log) < 0) note_log_error(errno);
        va_end(for_log);
    }
    const int count = vprintf(format, args);
    va_end(args);
    return count;
}
}

const int log_not_written_report_line = __LINE__;
void close_log_file() {
    if (log_file == nullptr) return;
    if (fflush(log_file) != 0) note_log_error(errno);
    if (ferror(log_file)) note_log_error(0);
    if (fclose(log_file) != 0) note_log_error(errno);
    const int error = log_write_error;
    // Prints after this point go to standard output only.
    log_file = nullptr;
    log_write_error = 0;
    if (error == 0) return;
    OmbrixPrintError("cpp/display_redirect", log_not_written_report_line, "sc_main",
                     "Could not write log.txt: %s\n", strerror(error));
}
