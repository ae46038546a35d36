#pragma once

extern "C" {

// Error report: header with the source path (short, without extension) and line, then the message. Always 0.
int OmbrixPrintError(const char* file, int line, const char* name, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Warning report: header with the component name only, then the message. Always 0.
int OmbrixPrintWarning(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Verbose trace: always prints; callers test their verbose flag. Always 0.
int OmbrixPrintVerbose(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
}
