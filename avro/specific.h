/*
 * Maps C++ values to Avro data at compile time. The free encode() and decode() pick a codec_traits
 * specialisation by the value's type; containers call them again for their elements, so nested
 * types work without further code. Generated or handwritten traits for records and enumerations
 * can build on decode_record(), encode_record() and decode_enum(). The encoder or decoder carries
 * the position in the data, so values must be visited in schema order, or in the order a resolving
 * decoder gives.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "avro/decoder.h"
#include "avro/encoder.h"
#include "avro/exception.h"

namespace avro {

// Reader/writer of one C++ type in Avro form. Record, enum and union types of the system specialise it.
template <typename T>
struct codec_traits;

// codec_traits has no general definition, so a type without a specialisation fails to compile
// here.
template <typename T>
void encode(Encoder& e, const T& t) {
    codec_traits<T>::encode(e, t);
}

template <typename T>
void decode(Decoder& d, T& t) {
    codec_traits<T>::decode(d, t);
}

template <>
struct codec_traits<bool> {
    static void encode(Encoder& e, bool b) { e.encodeBool(b); }
    static void decode(Decoder& d, bool& b) { b = d.decodeBool(); }
};

// Selection is by exact type: int32_t is written as an Avro int and int64_t as a long, with no
// widening between them.
template <>
struct codec_traits<int32_t> {
    static void encode(Encoder& e, int32_t i) { e.encodeInt(i); }
    static void decode(Decoder& d, int32_t& i) { i = d.decodeInt(); }
};

template <>
struct codec_traits<int64_t> {
    static void encode(Encoder& e, int64_t l) { e.encodeLong(l); }
    static void decode(Decoder& d, int64_t& l) { l = d.decodeLong(); }
};

template <>
struct codec_traits<float> {
    static void encode(Encoder& e, float f) { e.encodeFloat(f); }
    static void decode(Decoder& d, float& f) { f = d.decodeFloat(); }
};

template <>
struct codec_traits<double> {
    static void encode(Encoder& e, double f) { e.encodeDouble(f); }
    static void decode(Decoder& d, double& f) { f = d.decodeDouble(); }
};

template <>
struct codec_traits<std::string> {
    static void encode(Encoder& e, const std::string& s) { e.encodeString(s); }
    static void decode(Decoder& d, std::string& s) { d.decodeString(s); }
};

// Avro bytes.
template <>
struct codec_traits<std::vector<uint8_t>> {
    static void encode(Encoder& e, const std::vector<uint8_t>& b) { e.encodeBytes(b); }
    static void decode(Decoder& d, std::vector<uint8_t>& b) { d.decodeBytes(b); }
};

// Avro fixed of N bytes.
template <size_t N>
struct codec_traits<std::array<uint8_t, N>> {
    static void encode(Encoder& e, const std::array<uint8_t, N>& b) { e.encodeFixed(b.data(), N); }
    static void decode(Decoder& d, std::array<uint8_t, N>& b) {
        std::vector<uint8_t> v;
        d.decodeFixed(N, v);
        // Copies as many bytes as v holds, so it relies on decodeFixed() yielding N of them.
        std::copy(v.begin(), v.end(), b.begin());
    }
};

// A vector of uint8_t does not come here: the full specialisation above wins and treats it as
// bytes.
template <typename T>
struct codec_traits<std::vector<T>> {
    static void encode(Encoder& e, const std::vector<T>& v) {
        e.arrayStart();
        // An empty vector announces no item count, just the start and the end.
        if (!v.empty()) {
            e.setItemCount(v.size());
            for (const T& item : v) {
                e.startItem();
                // Qualified, because the plain name would find this struct's own static encode().
                avro::encode(e, item);
            }
        }
        e.arrayEnd();
    }
    static void decode(Decoder& d, std::vector<T>& v) {
        v.clear();
        // Items may come in several blocks: with counts 3, 2 and 0 the inner loop adds 3 items,
        // then 2, and the 0 ends the array. If decoding throws, v keeps the items read so far.
        for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
            for (size_t i = 0; i < n; ++i) {
                // A fresh value each time, so nothing carries over from the previous item.
                T item{};
                avro::decode(d, item);
                v.push_back(std::move(item));
            }
        }
    }
};

template <typename T>
struct codec_traits<std::map<std::string, T>> {
    static void encode(Encoder& e, const std::map<std::string, T>& m) {
        e.mapStart();
        if (!m.empty()) {
            e.setItemCount(m.size());
            // Entries are written in key order, since that is how std::map iterates.
            for (const auto& entry : m) {
                e.startItem();
                avro::encode(e, entry.first);
                avro::encode(e, entry.second);
            }
        }
        e.mapEnd();
    }
    // A later duplicate key replaces the earlier value.
    static void decode(Decoder& d, std::map<std::string, T>& m) {
        m.clear();
        for (size_t n = d.mapStart(); n != 0; n = d.mapNext()) {
            for (size_t i = 0; i < n; ++i) {
                std::string key;
                avro::decode(d, key);
                T value{};
                avro::decode(d, value);
                m[key] = std::move(value);
            }
        }
    }
};

}  // namespace avro

namespace avro {

namespace detail {
// Turns a run-time index into a compile-time one by trying I = 0, 1, 2 and so on. For index 2 of
// three fields, the third call matches and decodes into the caller's variable, which std::tie
// holds by reference. With index 5 the recursion stops at I = 3 and reads nothing.
template <size_t I = 0, typename... Fields>
void decode_field_at(Decoder& d, size_t index, Fields&... fields) {
    if constexpr (I < sizeof...(Fields)) {
        if (index == I) {
            avro::decode(d, std::get<I>(std::tie(fields...)));
        } else {
            decode_field_at<I + 1>(d, index, fields...);
        }
    }
}
}  // namespace detail

// Reads a record's fields: in declaration order, or in the resolving decoder's field order when the decoder
// is one (an index the record does not have is skipped).
template <typename... Fields>
void decode_record(Decoder& d, Fields&... fields) {
    if (auto* resolving = dynamic_cast<ResolvingDecoder*>(&d)) {
        // Fetched once per record, before its first field is read. An order of 2, 0, 1 fills the
        // third argument first, then the first and the second.
        const std::vector<size_t> order = resolving->fieldOrder();
        for (size_t index : order) detail::decode_field_at(d, index, fields...);
    } else {
        (avro::decode(d, fields), ...);
    }
}

// The comma fold runs left to right and adds nothing around the fields, so the arguments must be
// given in the schema's field order.
template <typename... Fields>
void encode_record(Encoder& e, const Fields&... fields) {
    (avro::encode(e, fields), ...);
}

// Reads an enumeration of `count` values named `name`; an index past the last value is refused with the
// system's wording.
template <typename E>
void decode_enum(Decoder& d, E& value, size_t count, const char* name) {
    const size_t index = d.decodeEnum();
    // Checked before the cast: with a count of 3, indexes 0 to 2 pass and 3 throws, leaving value
    // unchanged. E's enumerators must therefore be numbered from 0 without gaps.
    if (index >= count) {
        throw Exception("enum value " + std::to_string(index) + " is out of bound for " + name +
                        " and cannot be decoded");
    }
    value = static_cast<E>(index);
}

}  // namespace avro
