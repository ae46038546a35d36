// Generic datum walker over the Avro layer, driven by a schema, for the cross-check against python3-avro.
// Values are exchanged as "descriptions": JSON in which records are lists of field values, maps lists of
// [key, value] pairs in data order, enums their index, unions [branch index, value], bytes and fixed
// lower-case hex, floats and doubles the integer of their IEEE bits (so the comparison is exact).
//
//   avro_cross_tool compile SCHEMA                 canonical form of the schema
//   avro_cross_tool decode-binary SCHEMA DATA N    N values back to back -> N description lines
//   avro_cross_tool encode-binary SCHEMA DESCS     description lines -> hex of each value's encoding
//   avro_cross_tool decode-json SCHEMA DATA        one JSON-encoded value -> its description

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "avro/decoder.h"
#include "avro/encoder.h"
#include "avro/exception.h"
#include "avro/schema_node.h"
#include "avro/stream.h"
#include "avro/valid_schema.h"

namespace {

using Json = nlohmann::ordered_json;
using avro::Type;
using avro::schema::Node;

// Gives two digits per byte, high half first, so 0x0A becomes "0a" and an empty vector an empty
// string.
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Inverse of hex(): "0aff" gives the bytes 0x0A and 0xFF. The bound i + 1 < size takes digits only
// as whole pairs, and an empty string gives no bytes.
std::vector<uint8_t> unhex(const std::string& s) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Decodes one value by walking the schema and the data together, recursing into fields, items,
// entries and the chosen branch. Binary Avro carries no type information, so the decode calls must
// follow the schema's order exactly; one call skipped or swapped would misread everything after
// it.
Json read(avro::Decoder& d, const Node& schema) {
    const Node& n = schema.resolve();
    switch (n.type) {
        case Type::Null:
            d.decodeNull();
            return nullptr;
        case Type::Boolean:
            return d.decodeBool();
        case Type::Int:
            return d.decodeInt();
        case Type::Long:
            return d.decodeLong();
        // The bits are copied, not converted: 1.0f comes out as 1065353216 (0x3F800000). Printed
        // as JSON numbers, NaN and the infinities would be lost.
        case Type::Float: {
            const float f = d.decodeFloat();
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            return bits;
        }
        case Type::Double: {
            const double v = d.decodeDouble();
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            return bits;
        }
        case Type::Bytes: {
            std::vector<uint8_t> b;
            d.decodeBytes(b);
            return hex(b);
        }
        case Type::String:
            return d.decodeString();
        // A fixed value has no length in the data, so the size has to come from the schema.
        case Type::Fixed: {
            std::vector<uint8_t> b;
            d.decodeFixed(n.fixedSize, b);
            return hex(b);
        }
        case Type::Enum:
            return d.decodeEnum();
        case Type::Record: {
            Json fields = Json::array();
            for (const auto& f : n.fields) fields.push_back(read(d, *f.type));
            return fields;
        }
        // Items arrive in blocks. arrayStart() gives the first block's count and arrayNext() the
        // following ones, until 0 ends the array. Blocks of 2 and 1 items therefore give one flat
        // list of 3, and an empty array gives [].
        case Type::Array: {
            Json items = Json::array();
            for (size_t k = d.arrayStart(); k != 0; k = d.arrayNext()) {
                for (size_t i = 0; i < k; ++i) items.push_back(read(d, *n.items));
            }
            return items;
        }
        // Uses the same block loop as arrays. A list of pairs, unlike a JSON object, keeps a key
        // that occurs twice.
        case Type::Map: {
            Json entries = Json::array();
            for (size_t k = d.mapStart(); k != 0; k = d.mapNext()) {
                for (size_t i = 0; i < k; ++i) {
                    std::string key = d.decodeString();
                    entries.push_back(Json::array({key, read(d, *n.items)}));
                }
            }
            return entries;
        }
        case Type::Union: {
            const size_t branch = d.decodeUnionIndex();
            // The index comes from the data, so it is checked before it selects a branch; with two
            // branches, 0 and 1 pass and 2 throws.
            if (branch >= n.branches.size()) throw avro::Exception("Union index too big");
            return Json::array({branch, read(d, *n.branches[branch])});
        }
        // The switch works on the resolved node, so a reference found here has no value to decode
        // and ends in the exception below.
        case Type::Reference:
            break;
    }
    throw avro::Exception("unexpected schema node");
}

// Mirror of read(): takes a description in the form read() returns and makes the matching encoder
// calls in schema order. The get<>() and at() calls throw when the description does not have the
// shape the schema asks for.
void write(avro::Encoder& e, const Node& schema, const Json& v) {
    const Node& n = schema.resolve();
    switch (n.type) {
        case Type::Null:
            e.encodeNull();
            return;
        case Type::Boolean:
            e.encodeBool(v.get<bool>());
            return;
        case Type::Int:
            e.encodeInt(v.get<int32_t>());
            return;
        case Type::Long:
            e.encodeLong(v.get<int64_t>());
            return;
        // Turns the integer back into the float with the same bits, so 1065353216 is encoded as
        // 1.0f.
        case Type::Float: {
            const auto bits = v.get<uint32_t>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            e.encodeFloat(f);
            return;
        }
        case Type::Double: {
            const auto bits = v.get<uint64_t>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            e.encodeDouble(d);
            return;
        }
        case Type::Bytes:
            e.encodeBytes(unhex(v.get<std::string>()));
            return;
        case Type::String:
            e.encodeString(v.get<std::string>());
            return;
        case Type::Fixed:
            e.encodeFixed(unhex(v.get<std::string>()));
            return;
        case Type::Enum:
            e.encodeEnum(v.get<size_t>());
            return;
        case Type::Record:
            // Fields are matched by position, since the description holds no field names; too
            // short a list makes at() throw.
            for (size_t i = 0; i < n.fields.size(); ++i) write(e, *n.fields[i].type, v.at(i));
            return;
        case Type::Array:
            e.arrayStart();
            // The count is announced before the first item, and startItem() precedes each one. An
            // empty list announces 0 and goes straight to arrayEnd().
            e.setItemCount(v.size());
            for (const Json& item : v) {
                e.startItem();
                write(e, *n.items, item);
            }
            e.arrayEnd();
            return;
        case Type::Map:
            e.mapStart();
            e.setItemCount(v.size());
            for (const Json& entry : v) {
                e.startItem();
                e.encodeString(entry.at(0).get<std::string>());
                write(e, *n.items, entry.at(1));
            }
            e.mapEnd();
            return;
        case Type::Union: {
            const auto branch = v.at(0).get<size_t>();
            // The index goes out ahead of the value, because a reader needs it to know which
            // schema the value follows. For [1, "x"] that is index 1, then "x" written with the
            // second branch's schema.
            e.encodeUnionIndex(branch);
            write(e, *n.branches.at(branch), v.at(1));
            return;
        }
        case Type::Reference:
            break;
    }
    throw avro::Exception("unexpected schema node");
}

avro::ValidSchema load_schema(const char* path) {
    std::ifstream in(path);
    avro::ValidSchema schema;
    avro::compileJsonSchema(in, schema);
    return schema;
}

// Picks the command by name and exact argument count; argc includes the program name, so compile
// needs 3. A known command with the wrong number of arguments falls through to the usage text and
// status 2.
int run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "compile" && argc == 3) {
        std::cout << load_schema(argv[2]).toJson() << "\n";
        return 0;
    }
    if (command == "decode-binary" && argc == 5) {
        const avro::ValidSchema schema = load_schema(argv[2]);
        avro::InputStreamPtr in = avro::fileInputStream(argv[3], 8192);
        avro::DecoderPtr d = avro::binaryDecoder();
        d->init(*in);
        const long count = std::stol(argv[4]);
        // One decoder serves all the values, so each starts where the previous one ended.
        for (long i = 0; i < count; ++i) std::cout << read(*d, *schema.root()).dump() << "\n";
        // The decoder may have taken more bytes from the stream than it used. Draining hands them
        // back, so that the check below can see them; without it, leftover data could go
        // unnoticed.
        d->drain();
        const uint8_t* rest;
        size_t len;
        if (in->next(&rest, &len)) {
            std::cerr << "bytes left after " << count << " values\n";
            return 1;
        }
        return 0;
    }
    if (command == "encode-binary" && argc == 4) {
        const avro::ValidSchema schema = load_schema(argv[2]);
        std::ifstream descriptions(argv[3]);
        std::string line;
        while (std::getline(descriptions, line)) {
            // Each line gets its own buffer and encoder, so an output line holds the bytes of one
            // value only.
            std::ostringstream os;
            avro::OutputStreamPtr out = avro::ostreamOutputStream(os, 8192);
            avro::EncoderPtr e = avro::binaryEncoder();
            e->init(*out);
            write(*e, *schema.root(), Json::parse(line));
            // Encoded bytes may still sit in the encoder or its stream; they must reach os before
            // its string is taken.
            e->flush();
            const std::string s = os.str();
            std::cout << hex(std::vector<uint8_t>(s.begin(), s.end())) << "\n";
        }
        return 0;
    }
    if (command == "decode-json" && argc == 4) {
        const avro::ValidSchema schema = load_schema(argv[2]);
        avro::InputStreamPtr in = avro::fileInputStream(argv[3], 8192);
        // Unlike the binary decoder, the JSON one is built from the schema.
        avro::DecoderPtr d = avro::jsonDecoder(schema);
        d->init(*in);
        std::cout << read(*d, *schema.root()).dump() << "\n";
        return 0;
    }
    std::cerr << "usage: avro_cross_tool compile|decode-binary|encode-binary|decode-json ...\n";
    return 2;
}

}  // namespace

// An Avro error, such as a union index out of range, is reported on standard error with status 1,
// which keeps it apart from the usage status 2.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const avro::Exception& e) {
        std::cerr << "avro::Exception: " << e.what() << "\n";
        return 1;
    }
}
