/*
 * Recurses through a schema tree and makes the matching decoder call at each node, dropping what
 * it reads. The schema decides which call comes next, while the block counts and union indexes
 * from the decoder decide how often and into which branch the recursion goes on. walk() builds a
 * fresh Walk for each call, so the value count starts at zero, while the depth travels down as an
 * argument. Input that breaks a bound leaves as avro::Exception, which a harness catches;
 * std::abort marks a broken promise of the avro library itself.
 */
#include "tests/fuzz/datum_walker.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "avro/exception.h"

namespace fuzz_support {

namespace {

using avro::Type;
using avro::schema::Node;

class Walk {
public:
    Walk(avro::Decoder& d, bool skip) : d_(d), skip_(skip) {}

    // Containers count as values too. Depth 1000 is still accepted and 1001 throws; the
    // post-increment lets 100000 calls through and stops the next one.
    void value(const Node& schema, size_t depth) {
        if (depth > kMaxDepth || values_++ == kMaxValues) throw avro::Exception("walk bound reached");
        // A recursive schema reaches its own definition again here, so its nesting ends only by
        // the data or by the bounds above.
        const Node& n = schema.resolve();
        switch (n.type) {
            case Type::Null:
                d_.decodeNull();
                return;
            case Type::Boolean:
                d_.decodeBool();
                return;
            case Type::Int:
                d_.decodeInt();
                return;
            case Type::Long:
                d_.decodeLong();
                return;
            case Type::Float:
                d_.decodeFloat();
                return;
            case Type::Double:
                d_.decodeDouble();
                return;
            case Type::Bytes:
                if (skip_) {
                    d_.skipBytes();
                } else {
                    std::vector<uint8_t> bytes;
                    d_.decodeBytes(bytes);
                }
                return;
            case Type::String:
                if (skip_) {
                    d_.skipString();
                } else {
                    d_.decodeString();
                }
                return;
            case Type::Fixed:
                if (skip_) {
                    d_.skipFixed(n.fixedSize);
                } else {
                    std::vector<uint8_t> bytes;
                    d_.decodeFixed(n.fixedSize, bytes);
                    // The length comes from the schema and not from the input, so no input can
                    // excuse a different size.
                    if (bytes.size() != n.fixedSize) std::abort();
                }
                return;
            case Type::Enum:
                d_.decodeEnum();
                return;
            case Type::Record:
                // The decoder is asked for the fields in schema order; a record without fields
                // reads nothing.
                for (const avro::schema::Field& f : n.fields) value(*f.type, depth + 1);
                return;
            case Type::Array:
                // Items come in blocks: counts of 3, 2 and 0 give five items and then the end.
                // When skipping, a nonzero count means that the items must still be walked one by
                // one.
                for (size_t k = skip_ ? d_.skipArray() : d_.arrayStart(); k != 0; k = d_.arrayNext()) {
                    for (size_t i = 0; i < k; ++i) value(*n.items, depth + 1);
                }
                return;
            case Type::Map:
                for (size_t k = skip_ ? d_.skipMap() : d_.mapStart(); k != 0; k = d_.mapNext()) {
                    for (size_t i = 0; i < k; ++i) {
                        // The key is read here and not through value(), so it does not count
                        // towards kMaxValues.
                        if (skip_) {
                            d_.skipString();
                        } else {
                            d_.decodeString();
                        }
                        value(*n.items, depth + 1);
                    }
                }
                return;
            case Type::Union: {
                const size_t branch = d_.decodeUnionIndex();
                // The index comes from the data and must be checked before it selects a branch.
                if (branch >= n.branches.size()) throw avro::Exception("Union index too big");
                value(*n.branches[branch], depth + 1);
                return;
            }
            case Type::Reference:
                break;
        }
        std::abort();  // resolve() never gives a reference
    }

private:
    static constexpr size_t kMaxDepth = 1000;
    static constexpr size_t kMaxValues = 100000;

    avro::Decoder& d_;
    const bool skip_;
    // Shared by the whole recursion, because a long flat array never trips the depth bound.
    size_t values_ = 0;
};

}  // namespace

void walk(avro::Decoder& d, const Node& schema, bool skip) { Walk(d, skip).value(schema, 0); }

}  // namespace fuzz_support
