#pragma once

// Words cross the FIFO interfaces as untyped pointers; callers copy get_width() bytes per word.
class has_width_if {
public:
    virtual ~has_width_if() = default;
    virtual unsigned int get_width() const = 0;
};
