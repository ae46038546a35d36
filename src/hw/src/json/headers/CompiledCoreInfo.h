/*
 * Decodes the programs of one processor core from Avro data: a required application and a
 * bootloader that may be null. Decoding runs from CompiledCoreInfo through BinaryInfo to its
 * symbol maps, and the two union classes hold the optional parts as a branch index plus a value.
 * Callers check is_null or idx before using a getter, since the getters throw on the null branch.
 * The types stand in dependency order, because a member held by value needs its complete type
 * first.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "avro/exception.h"
#include "avro/specific.h"

// The programs compiled for one core of a processor (index map `compiled_cores`).

struct FunctionInfo {
    int64_t first_long;
    std::vector<int64_t> longs;
};

struct VariableInfo {
    int64_t first_long;
    int64_t second_long;
};

// Union [null, string]. Branch 0 is null, branch 1 holds the string.
class _CompiledCoreInfo_avsc_Union__0__ {
public:
    size_t idx() const { return idx_; }
    bool is_null() const { return idx_ == 0; }
    void set_null() {
        idx_ = 0;
        value_.clear();
    }
    std::string get_string() const {
        if (idx_ != 1) throw avro::Exception("Invalid type for union");
        return value_;
    }
    void set_string(const std::string& value) {
        idx_ = 1;
        value_ = value;
    }

private:
    // Index 0 goes with an empty value_: a new union starts that way and set_null restores it.
    size_t idx_ = 0;
    std::string value_;
};

// One program file and what is known of its symbols.
struct BinaryInfo {
    std::string program_file;
    _CompiledCoreInfo_avsc_Union__0__ optional_text;
    std::map<std::string, FunctionInfo> functions;
    std::map<std::string, VariableInfo> variables;
};

// Union [null, BinaryInfo]. Branch 0 is null, branch 1 holds the program.
class _CompiledCoreInfo_avsc_Union__1__ {
public:
    size_t idx() const { return idx_; }
    bool is_null() const { return idx_ == 0; }
    void set_null() {
        idx_ = 0;
        value_ = BinaryInfo{};
    }
    BinaryInfo get_BinaryInfo() const {
        if (idx_ != 1) throw avro::Exception("Invalid type for union");
        return value_;
    }
    void set_BinaryInfo(const BinaryInfo& value) {
        idx_ = 1;
        value_ = value;
    }

private:
    size_t idx_ = 0;
    BinaryInfo value_{};
};

struct CompiledCoreInfo {
    BinaryInfo application;
    _CompiledCoreInfo_avsc_Union__1__ bootloader;
};

namespace avro {

template <>
struct codec_traits<FunctionInfo> {
    static void decode(Decoder& d, FunctionInfo& v) { decode_record(d, v.first_long, v.longs); }
};

template <>
struct codec_traits<VariableInfo> {
    static void decode(Decoder& d, VariableInfo& v) { decode_record(d, v.first_long, v.second_long); }
};

template <>
struct codec_traits<_CompiledCoreInfo_avsc_Union__0__> {
    static void decode(Decoder& d, _CompiledCoreInfo_avsc_Union__0__& v) {
        const size_t branch = d.decodeUnionIndex();
        // Checked before v is touched: only branches 0 and 1 exist, so an index of 2 throws and
        // leaves v as it was.
        if (branch > 1) throw Exception("Union index too big");
        if (branch == 0) {
            // A null has no content, but the decoder still has to be moved past it.
            d.decodeNull();
            v.set_null();
        } else {
            std::string value;
            // Qualified because the member function decode hides the namespace's decode inside
            // this struct.
            avro::decode(d, value);
            v.set_string(value);
        }
    }
};

template <>
struct codec_traits<BinaryInfo> {
    static void decode(Decoder& d, BinaryInfo& v) {
        decode_record(d, v.program_file, v.optional_text, v.functions, v.variables);
    }
};

template <>
struct codec_traits<_CompiledCoreInfo_avsc_Union__1__> {
    static void decode(Decoder& d, _CompiledCoreInfo_avsc_Union__1__& v) {
        const size_t branch = d.decodeUnionIndex();
        if (branch > 1) throw Exception("Union index too big");
        if (branch == 0) {
            d.decodeNull();
            v.set_null();
        } else {
            // Decoded into a local first, so an exception partway through leaves v with its
            // earlier branch and program.
            BinaryInfo value{};
            avro::decode(d, value);
            v.set_BinaryInfo(value);
        }
    }
};

template <>
struct codec_traits<CompiledCoreInfo> {
    static void decode(Decoder& d, CompiledCoreInfo& v) { decode_record(d, v.application, v.bootloader); }
};

}  // namespace avro
