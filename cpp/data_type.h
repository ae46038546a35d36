#pragma once

#include <cstddef>
#include <ostream>

// A FIFO word of N bytes, kept as raw bytes: words travel unchanged whatever their meaning.
template <unsigned int N>
struct data_type {
    unsigned char bytes[N];
};

template <unsigned int N>
std::ostream& operator<<(std::ostream& os, const data_type<N>& word) {
    const char* digits = "0123456789abcdef";
    for (unsigned int i = N; i-- > 0;) os << digits[word.bytes[i] >> 4] << digits[word.bytes[i] & 0xF];
    return os;
}
