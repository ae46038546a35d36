#pragma once

#include <cstdarg>
#include <cstdio>

extern "C" {

// Replaceable output hooks; every report and trace of the library prints through them.
typedef int (*OmbrixPrint_t)(const char* format, ...);
typedef int (*OmbrixvPrint_t)(const char* format, va_list args);
typedef int (*OmbrixFlush_t)(FILE* stream);

extern OmbrixPrint_t OmbrixPrint;
extern OmbrixvPrint_t OmbrixvPrint;
extern OmbrixFlush_t OmbrixFlush;

// The log of the default print hook. Declared here, defined by the application, which opens it on "log.txt"
// and sets it back to null once it has closed it.
extern FILE* log_file;

// Default OmbrixPrint: the text to log_file (when open), then to standard output; returns the standard-output
// count.
int doOmbrixPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

// Closes log_file (when open) and sets it back to null. When a write to it or the close failed (a full disk),
// reports that on standard output: the log is incomplete.
void close_log_file();

// The line of that report: the line of its definition, just above close_log_file.
extern const int log_not_written_report_line;
