/*
 * Reads a processor's list of cache descriptions from Avro data. Decoding starts at CPUCachesInfo,
 * whose only field is a vector; its elements go through the CPUCacheInfo reader, which relies on a
 * separate reader for each enum type. The enumerator values stand for symbol positions in the Avro
 * enums, so their order has to agree with the schema's.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "avro/specific.h"

// A processor's caches (index map `cpu_caches`). The values are handed to the processor model as read;
// nothing in the simulator interprets them.

enum CacheType : int32_t { CACHE_INSTRUCTION = 0, CACHE_DATA = 1, CACHE_UNIFIED = 2 };
enum Associativity : int32_t {
    ASSOCIATIVITY_DIRECT_MAPPED = 0,
    ASSOCIATIVITY_TWO_WAY = 1,
    ASSOCIATIVITY_FOUR_WAY = 2,
    ASSOCIATIVITY_FULL = 3
};
enum ReplacementPolicy : int32_t {
    REPLACEMENT_LRU = 0,
    REPLACEMENT_FIFO = 1,
    REPLACEMENT_RANDOM = 2,
    REPLACEMENT_PSEUDO_LRU = 3
};
enum WritePolicy : int32_t { WRITE_BACK = 0, WRITE_THROUGH = 1 };
enum WriteOperation : int32_t { WRITE_ALLOCATE = 0, WRITE_NO_ALLOCATE = 1 };

struct CPUCacheInfo {
    int32_t first_int;
    CacheType cache_type;
    bool flag;
    int32_t second_int;
    int32_t third_int;
    Associativity associativity;
    ReplacementPolicy replacement_policy;
    WritePolicy write_policy;
    WriteOperation write_operation;
    int32_t fourth_int;
};

struct CPUCachesInfo {
    std::vector<CPUCacheInfo> caches;
};

namespace avro {

template <>
struct codec_traits<CacheType> {
    // The 3 is the number of CacheType enumerators, 0 to 2. A new enumerator needs this count
    // raised with it, and the same holds for the readers below.
    static void decode(Decoder& d, CacheType& v) { decode_enum(d, v, 3, "CacheType"); }
};

template <>
struct codec_traits<Associativity> {
    static void decode(Decoder& d, Associativity& v) { decode_enum(d, v, 4, "Associativity"); }
};

template <>
struct codec_traits<ReplacementPolicy> {
    static void decode(Decoder& d, ReplacementPolicy& v) { decode_enum(d, v, 4, "ReplacementPolicy"); }
};

template <>
struct codec_traits<WritePolicy> {
    static void decode(Decoder& d, WritePolicy& v) { decode_enum(d, v, 2, "WritePolicy"); }
};

template <>
struct codec_traits<WriteOperation> {
    static void decode(Decoder& d, WriteOperation& v) { decode_enum(d, v, 2, "WriteOperation"); }
};

template <>
struct codec_traits<CPUCacheInfo> {
    static void decode(Decoder& d, CPUCacheInfo& v) {
        // The argument order is the decoding order and has to follow the schema's field order.
        // second_int and third_int have the same type, so swapping them would still compile and
        // exchange their values unnoticed.
        decode_record(d, v.first_int, v.cache_type, v.flag, v.second_int, v.third_int, v.associativity,
                      v.replacement_policy, v.write_policy, v.write_operation, v.fourth_int);
    }
};

template <>
struct codec_traits<CPUCachesInfo> {
    static void decode(Decoder& d, CPUCachesInfo& v) { decode_record(d, v.caches); }
};

}  // namespace avro
