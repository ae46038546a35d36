/*
 * Converts unsigned integers to fixed-size byte arrays and back by shifting.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The wire's fixed fields carry numbers least significant byte first, whatever the host's order.
namespace parvex {

template <typename T, std::size_t N>
void int_to_bytes(T value, std::array<uint8_t, N>& out) {
    static_assert(std::is_unsigned<T>::value && sizeof(T) <= N, "unsigned value that fits the field");
    for (std::size_t i = 0; i < N; ++i) {
        // Bytes past the value's width become 0 without a shift, which at a 64-bit value's full
        // width would be undefined; 0x0102 in four bytes gives 02 01 00 00.
        out[i] = i < sizeof(T) ? static_cast<uint8_t>(value >> (8 * i)) : 0;
    }
}

// The caller must provide sizeof(T) readable bytes; no length is checked here.
template <typename T>
T bytes_to_int(const uint8_t* bytes) {
    static_assert(std::is_unsigned<T>::value, "unsigned result");
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
    return value;
}

template <typename T, std::size_t N>
T bytes_to_int(const std::array<uint8_t, N>& bytes) {
    static_assert(sizeof(T) <= N, "field holds the value");
    return bytes_to_int<T>(bytes.data());
}

}  // namespace parvex
