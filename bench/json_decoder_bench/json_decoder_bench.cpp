// The JSON decoder's cost per value of an enum or a union as the schema's symbols or branches grow, against
// the same values over 4 symbols or branches, measured in the same run (the command line: kUsage below).
// Each measurement decodes one array of VALUES values, spread over all the symbols or branches; every name
// has the same length, so the texts differ only in which names they use.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "avro/decoder.h"
#include "avro/exception.h"
#include "avro/stream.h"
#include "avro/valid_schema.h"
#include "bench/support/bench_support.h"

namespace {

using bench_support::median;
using bench_support::thread_seconds;

// The baseline's count comes first.
const size_t kCounts[] = {4, 300, 3000, 20000};
// Keeps every text well within the decoder's bound on its input.
constexpr unsigned long kMaxValues = 1000000;

// "S00042": a name of the same length for every count used here.
std::string name(char letter, size_t i) {
    const std::string digits = std::to_string(i);
    return letter + std::string(5 - digits.size(), '0') + digits;
}

enum class Kind { Enum, Union };

// An array of an enum with `count` symbols, or of a union of `count` fixed types of one byte.
std::string schema_text(Kind kind, size_t count) {
    std::string items;
    for (size_t i = 0; i < count; ++i) {
        if (i) items += ", ";
        items += kind == Kind::Enum
                     ? "\"" + name('S', i) + "\""
                     : "{\"type\": \"fixed\", \"name\": \"" + name('F', i) + "\", \"size\": 1}";
    }
    if (kind == Kind::Enum)
        items = "{\"type\": \"enum\", \"name\": \"E\", \"symbols\": [" + items + "]}";
    else
        items = "[" + items + "]";
    return "{\"type\": \"array\", \"items\": " + items + "}";
}

// Value v names symbol or branch `chosen(v, count)`: a prime stride (no count above shares a factor with it)
// goes round all of them in a scattered order, so even a few values come from the whole range.
size_t chosen(size_t v, size_t count) { return v * 7919 % count; }

std::string data_text(Kind kind, size_t count, size_t values) {
    std::string data = "[";
    for (size_t v = 0; v < values; ++v) {
        if (v) data += ", ";
        const size_t i = chosen(v, count);
        data += kind == Kind::Enum ? "\"" + name('S', i) + "\"" : "{\"" + name('F', i) + "\": \"a\"}";
    }
    return data + "]";
}

struct measurement {
    Kind kind;
    size_t count;
    avro::ValidSchema schema;  // compiled once, outside the measurement
    std::string data;
    std::vector<double> ns_per_value;
    std::vector<double> ratios;  // this one's time over the baseline's of the same kind, per round
};

// Decodes the whole array; returns the number of values whose index is not the one written.
size_t decode(const measurement& m, size_t values) {
    avro::InputStreamPtr in =
        avro::memoryInputStream(reinterpret_cast<const uint8_t*>(m.data.data()), m.data.size());
    avro::DecoderPtr d = avro::jsonDecoder(m.schema);
    d->init(*in);
    size_t v = 0;
    size_t errors = 0;
    std::vector<uint8_t> byte;
    for (size_t n = d->arrayStart(); n != 0; n = d->arrayNext()) {
        for (size_t i = 0; i < n; ++i, ++v) {
            if (m.kind == Kind::Enum) {
                errors += d->decodeEnum() != chosen(v, m.count) ? 1 : 0;
            } else {
                errors += d->decodeUnionIndex() != chosen(v, m.count) ? 1 : 0;
                d->decodeFixed(1, byte);
            }
        }
    }
    return errors + (v != values ? 1 : 0);
}

const char kUsage[] =
    "usage: json_decoder_bench [VALUES] [ROUNDS]\n"
    "The JSON decoder's time per value of an enum of 4, 300, 3000 and 20000 symbols and of a union of as\n"
    "many branches (fixed types), and the ratio of each to that of 4 symbols or branches measured in the\n"
    "same round (about 1 when the cost per value does not grow with the symbols or branches).\n"
    "  VALUES  values per measurement, at most 1000000 (default 200000)\n"
    "  ROUNDS  measurements of each case, at most 1000; the median is kept (default 5)\n"
    "  --help  print this and exit\n";

}  // namespace

int main(int argc, char** argv) {
    unsigned long values = 200000;
    unsigned long rounds = 5;
    int exit_status = 0;
    const std::vector<bench_support::count_option> counts = {
        {values, [](unsigned long v) { return v <= kMaxValues; }},
        {rounds, [](unsigned long v) { return v <= 1000; }},
    };
    if (!bench_support::read_counts(argc, argv, kUsage, counts, exit_status)) return exit_status;

    std::vector<measurement> results;
    for (Kind kind : {Kind::Enum, Kind::Union}) {
        for (size_t count : kCounts) {
            results.push_back({kind,
                               count,
                               avro::compileJsonSchemaFromString(schema_text(kind, count)),
                               data_text(kind, count, values),
                               {},
                               {}});
        }
    }
    size_t errors = 0;
    try {
        for (unsigned long round = 0; round < rounds; ++round) {
            for (measurement& m : results) {
                const double begin = thread_seconds();
                errors += decode(m, values);
                m.ns_per_value.push_back((thread_seconds() - begin) * 1e9 / static_cast<double>(values));
                // Against the baseline of the same kind, measured just before (first of its kind).
                const measurement& base = results[m.kind == Kind::Enum ? 0 : std::size(kCounts)];
                m.ratios.push_back(m.ns_per_value.back() / base.ns_per_value.back());
            }
        }
    } catch (const avro::Exception& e) {
        std::fprintf(stderr, "decoding failed: %s\n", e.what());
        return 1;
    }
    if (errors != 0) {
        std::fprintf(stderr, "%zu values decoded wrong\n", errors);
        return 1;
    }

    std::printf("%lu values per measurement, medians of %lu rounds\n", values, rounds);
    for (const measurement& m : results) {
        std::printf("%-5s of %5zu %-8s %8.1f ns per value\n", m.kind == Kind::Enum ? "enum" : "union",
                    m.count, m.kind == Kind::Enum ? "symbols" : "branches", median(m.ns_per_value));
    }
    for (const measurement& m : results) {
        if (m.count == kCounts[0]) continue;
        std::printf("%s of %zu %s: ratio per value against %zu = %.2f\n",
                    m.kind == Kind::Enum ? "enum" : "union", m.count,
                    m.kind == Kind::Enum ? "symbols" : "branches", kCounts[0], median(m.ratios));
    }
    return 0;
}
