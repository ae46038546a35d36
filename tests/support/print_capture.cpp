/*
 * Points the three output hooks at functions that append to shared buffers, and puts the earlier
 * hooks back on destruction. The buffers are file-level because the hooks are plain functions with
 * no context argument, so a new capture starts by clearing them.
 */
#include "tests/support/print_capture.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace test_support {

namespace {

std::string g_text;
std::string g_print_text;
int g_flushes = 0;

std::string format_va(const char* format, va_list args) {
    va_list copy;
    // vsnprintf uses up its argument list, so the measuring pass gets a copy and args stays good
    // for the formatting pass.
    va_copy(copy, args);
    const int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    // One extra byte for the terminating zero, which the returned string leaves out.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

int capture_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = format_va(format, args);
    va_end(args);
    g_text += s;
    g_print_text += s;
    return static_cast<int>(s.size());
}

int capture_vprint(const char* format, va_list args) {
    std::string s = format_va(format, args);
    // g_print_text is left alone here, which is what makes text() and print_text() differ.
    g_text += s;
    return static_cast<int>(s.size());
}

int capture_flush(FILE*) {
    ++g_flushes;
    return 0;
}

}  // namespace

PrintCapture::PrintCapture()
    : saved_print_(OmbrixPrint), saved_vprint_(OmbrixvPrint), saved_flush_(OmbrixFlush) {
    clear();
    OmbrixPrint = capture_print;
    OmbrixvPrint = capture_vprint;
    OmbrixFlush = capture_flush;
}

PrintCapture::~PrintCapture() {
    OmbrixPrint = saved_print_;
    OmbrixvPrint = saved_vprint_;
    OmbrixFlush = saved_flush_;
}

std::string PrintCapture::text() const { return g_text; }
std::string PrintCapture::print_text() const { return g_print_text; }
int PrintCapture::flush_count() const { return g_flushes; }

void PrintCapture::clear() {
    g_text.clear();
    g_print_text.clear();
    g_flushes = 0;
}

}  // namespace test_support
