#pragma once

#include <string>

#include "cpp/display_redirect.h"

namespace test_support {

// Replaces the output hooks while alive and records what each received. One at a time.
class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    // Everything printed through either hook, in order (what the console would show).
    std::string text() const;
    // What went through OmbrixPrint only (what log.txt would receive).
    std::string print_text() const;
    int flush_count() const;
    void clear();

private:
    OmbrixPrint_t saved_print_;
    OmbrixvPrint_t saved_vprint_;
    OmbrixFlush_t saved_flush_;
};

}  // namespace test_support
