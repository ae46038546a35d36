/*
 * Tests the Avro schema compiler, the JSON decoder and the JSON reader with schemas and data
 * written in place. The record types get codec_traits specialisations, through which avro::decode
 * makes the decoder calls in schema order. decode_text writes data and schema to files and
 * decode_files reads them back; tests that make single decoder calls set up a decoder over memory
 * instead. Failures are mostly tables of cases: error_of turns the exception into its text, empty
 * for success, which is compared whole or searched for an expected part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "avro/decoder.h"
#include "avro/exception.h"
#include "avro/json_reader.h"
#include "avro/schema_node.h"
#include "avro/specific.h"
#include "avro/stream.h"
#include "avro/valid_schema.h"
#include "tests/avro/avro_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

using avro_test::error_of;
using test_support::repeat;
using test_support::TempDir;

namespace test_records {

// The enumerators follow the symbol order of kSampleSchema, since a symbol is decoded to its index
// in the schema: GREEN is symbol 1 and becomes Color::Green. Reordering one side alone would
// change the decoded values without an error.
enum class Color : int32_t { Red, Green, Blue };

// A union of null and a string, read as the record readers read unions.
struct OptionalText {
    // True for branch 1, the string. For branch 0, null, the reader leaves text as it was.
    bool present = false;
    std::string text;
};

// The member a is read as an Avro int and b as a long. The decoder does not convert between the
// two, even for small values, so a schema for this record must name exactly these types.
struct Pair {
    int32_t a = 0;
    int64_t b = 0;
};

// Its reader makes no decoder call, so the decoder has to consume the braces in the data by
// itself.
struct Empty {};

// Reading this record makes no decoder call either, although its data holds a field name and two
// nested objects.
struct Hollow {
    Empty inner;
};

// Records that need no decoder call, in every place a value can be.
struct WithEmpties {
    Hollow first;
    int32_t a = 0;
    std::vector<Empty> list;
    std::map<std::string, Hollow> map;
    bool present = false;  // union of null and Empty
    Empty last;
};

// A tree of any depth: {"kids": [{"kids": []}, ...]}.
struct Tree {
    // A std::vector may have the enclosing, still incomplete type as its element type since C++17.
    // The depth of the tree is then set by the data alone.
    std::vector<Tree> kids;
};

// Brings enum, map, array, union, bytes, fixed, nested record, boolean and double together in one
// record. The reader lists the members in the field order of kSampleSchema, and the JSON data has
// to keep that order too, since the decoder expects the fields in sequence and does not look them
// up by name.
struct Sample {
    Color color = Color::Red;
    std::map<std::string, int32_t> counts;
    std::vector<std::string> names;
    OptionalText note;
    std::vector<uint8_t> raw;
    // The length has to agree with the size 4 of the fixed type Tag in kSampleSchema.
    std::array<uint8_t, 4> tag{};
    Pair pair;
    bool flag = false;
    double ratio = 0;
};

}  // namespace test_records

namespace avro {

template <>
struct codec_traits<test_records::Color> {
    // The 3 is the number of enumerators, so the indexes 0 to 2 pass. A schema with a fourth
    // symbol gives index 3, which is refused here instead of becoming a Color that has no
    // enumerator.
    static void decode(Decoder& d, test_records::Color& v) { decode_enum(d, v, 3, "Color"); }
};

template <>
struct codec_traits<test_records::OptionalText> {
    static void decode(Decoder& d, test_records::OptionalText& v) {
        const size_t branch = d.decodeUnionIndex();
        // The index counts the branches of the schema, which may have more of them than this
        // reader handles. With null, string and int, an int value gives 2; without this check it
        // would be treated as the null branch.
        if (branch > 1) throw Exception("Union index too big");
        v.present = branch == 1;
        if (v.present) {
            d.decodeString(v.text);
        } else {
            // There is nothing to store for a null, yet the call is needed to move the decoder
            // past it to the next field.
            d.decodeNull();
        }
    }
};

template <>
struct codec_traits<test_records::Pair> {
    static void decode(Decoder& d, test_records::Pair& v) { decode_record(d, v.a, v.b); }
};

template <>
struct codec_traits<test_records::Empty> {
    static void decode(Decoder& d, test_records::Empty&) { decode_record(d); }
};

template <>
struct codec_traits<test_records::Hollow> {
    static void decode(Decoder& d, test_records::Hollow& v) { decode_record(d, v.inner); }
};

template <>
struct codec_traits<test_records::WithEmpties> {
    static void decode(Decoder& d, test_records::WithEmpties& v) {
        // The union is no member with a reader of its own, so the record is read in three steps:
        // the four fields before the union, the union by hand, and the field after it. Together
        // they must keep the schema's field order.
        decode_record(d, v.first, v.a, v.list, v.map);
        const size_t branch = d.decodeUnionIndex();
        if (branch > 1) throw Exception("Union index too big");
        v.present = branch == 1;
        if (v.present) {
            test_records::Empty branch_value;
            // The qualification is needed: inside this struct the plain name decode finds the
            // static member function, which takes a WithEmpties and hides the function of
            // namespace avro.
            avro::decode(d, branch_value);
        } else {
            d.decodeNull();
        }
        avro::decode(d, v.last);
    }
};

template <>
struct codec_traits<test_records::Tree> {
    // Recursive by way of the vector, whose elements are read by this same function. Data with 128
    // nested trees therefore leads to 128 nested calls.
    static void decode(Decoder& d, test_records::Tree& v) { decode_record(d, v.kids); }
};

template <>
struct codec_traits<test_records::Sample> {
    static void decode(Decoder& d, test_records::Sample& v) {
        decode_record(d, v.color, v.counts, v.names, v.note, v.raw, v.tag, v.pair, v.flag, v.ratio);
    }
};

}  // namespace avro

namespace {

using test_records::Pair;
using test_records::Sample;

const char* const kPairSchema = R"({"type": "record", "name": "Pair", "fields": [
    {"name": "a", "type": "int"}, {"name": "b", "type": "long"}]})";

// Color, Tag and Pair give no namespace of their own and take test from Sample, which is why error
// texts name the enum test.Color.
const char* const kSampleSchema = R"({"type": "record", "name": "Sample", "namespace": "test", "fields": [
    {"name": "color", "type": {"type": "enum", "name": "Color", "symbols": ["RED", "GREEN", "BLUE"]}},
    {"name": "counts", "type": {"type": "map", "values": "int"}},
    {"name": "names", "type": {"type": "array", "items": "string"}},
    {"name": "note", "type": ["null", "string"]},
    {"name": "raw", "type": "bytes"},
    {"name": "tag", "type": {"type": "fixed", "name": "Tag", "size": 4}},
    {"name": "pair", "type": {"type": "record", "name": "Pair", "fields": [
        {"name": "a", "type": "int"}, {"name": "b", "type": "long"}]}},
    {"name": "flag", "type": "boolean"},
    {"name": "ratio", "type": "double"}]})";

// A valid Sample whose fields the cases below replace one at a time.
const char* const kSampleData = R"({"color": "GREEN", "counts": {"x": 1, "y": 2}, "names": ["p", "q"],
    "note": {"string": "hi"}, "raw": "\u0000\u00ff", "tag": "abcd", "pair": {"a": -3, "b": 4},
    "flag": true, "ratio": 0.5})";

// Decodes as the configuration loader does: schema from a std::ifstream, data through a file stream.
template <typename T>
T decode_files(const std::string& data_path, const std::string& schema_path) {
    // A failed open only sets the state of the stream and throws nothing; compileJsonSchema is
    // what reports it. The schema is compiled before the data is opened, so when both files are
    // absent the schema's error is the one seen.
    std::ifstream schema_stream(schema_path);
    avro::ValidSchema schema;
    avro::compileJsonSchema(schema_stream, schema);
    // Declared before the decoder, which gets a reference to the stream in init(), so the stream
    // is still there while the record is read and is destroyed after the decoder.
    avro::InputStreamPtr input = avro::fileInputStream(data_path.c_str(), 8192);
    avro::DecoderPtr decoder = avro::jsonDecoder(schema);
    decoder->init(*input);
    T record{};
    avro::decode(*decoder, record);
    return record;
}

// Writes both texts to files, so that a case takes the whole way through decode_files, buffered
// file input included. T can be one of the records above or a type the library reads itself, such
// as std::string or a std::map.
template <typename T>
T decode_text(const std::string& data, const std::string& schema) {
    TempDir dir;
    dir.write("data.json", data);
    dir.write("schema.avsc", schema);
    return decode_files<T>(dir.file("data.json"), dir.file("schema.avsc"));
}

// Replaces the first occurrence only. When `from` does not occur, the test is marked as failed and
// the text comes back unchanged, so a case whose pattern no longer fits the sample is noticed.
// EXPECT is used because ASSERT works only in functions that return void.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A union of `count` records, each but the first with one field of the record before: a chain as long as
// the schema, with no nesting in its text.
std::string record_chain_union(size_t count) {
    // For a count of 3 the union holds null, R0 without fields, R1 with a field f of type R0, and
    // R2 with a field f of type R1. A record refers by name to one defined before it, which keeps
    // the text flat. Null is branch 0, so R2 is branch 3. A count of 0 gives the same union as 1.
    std::string schema = R"(["null", {"type": "record", "name": "R0", "fields": []})";
    for (size_t i = 1; i < count; ++i) {
        schema += ", {\"type\": \"record\", \"name\": \"R" + std::to_string(i) +
                  "\", \"fields\": [{\"name\": \"f\", \"type\": \"R" + std::to_string(i - 1) + "\"}]}";
    }
    return schema + "]";
}

}  // namespace

// A case must throw an avro::Exception whose text contains the given part. One that decodes
// without an error gives an empty text, in which the part is not found, so it fails as well.
TEST(JsonDecoder, FailureTable) {
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* error;  // a part of the expected text
    };
    const std::string sample = kSampleData;
    const Case cases[] = {
        {"missing schema file",
         [] {
             TempDir dir;
             dir.write("data.json", "{}");
             // The schema is compiled first, so the content of the data file does not matter here.
             decode_files<Pair>(dir.file("data.json"), dir.file("absent.avsc"));
         },
         "Input stream is not good"},
        {"missing data file",
         [] {
             TempDir dir;
             dir.write("schema.avsc", kPairSchema);
             decode_files<Pair>(dir.file("absent.json"), dir.file("schema.avsc"));
         },
         "Cannot open file: No such file or directory"},
        {"endless data file",
         [] {
             TempDir dir;
             dir.write("schema.avsc", kPairSchema);
             // Reading /dev/zero never comes to an end, so the case finishes only because the
             // length of the data is bounded.
             decode_files<Pair>("/dev/zero", dir.file("schema.avsc"));
         },
         "JSON data longer than"},
        {"swapped fields", [] { decode_text<Pair>(R"({"b": 1, "a": 2})", kPairSchema); },
         "Incorrect field: expected \"a\""},
        {"misnamed field", [] { decode_text<Pair>(R"({"a": 1, "c": 2})", kPairSchema); },
         "Incorrect field: expected \"b\""},
        {"missing field", [] { decode_text<Pair>(R"({"a": 1})", kPairSchema); }, "Incorrect field"},
        {"extra field", [] { decode_text<Pair>(R"({"a": 1, "b": 2, "c": 3})", kPairSchema); },
         "Incorrect field"},
        {"string for int", [] { decode_text<Pair>(R"({"a": "1", "b": 2})", kPairSchema); },
         "Expected JSON int"},
        {"fraction for int", [] { decode_text<Pair>(R"({"a": 1.5, "b": 2})", kPairSchema); },
         "Expected JSON int"},
        {"array for record", [] { decode_text<Pair>(R"([1, 2])", kPairSchema); }, "Expected JSON object"},
        {"int overflow", [] { decode_text<Pair>(R"({"a": 2147483648, "b": 2})", kPairSchema); },
         "out of range for int"},
        {"int underflow", [] { decode_text<Pair>(R"({"a": -2147483649, "b": 2})", kPairSchema); },
         "out of range for int"},
        {"long overflow", [] { decode_text<Pair>(R"({"a": 1, "b": 9223372036854775808})", kPairSchema); },
         "out of range for long"},
        {"long past 64 bits",
         [] { decode_text<Pair>(R"({"a": 1, "b": 123456789012345678901234})", kPairSchema); },
         "out of range for long"},
        {"schema long where int is read",
         [] {
             // The value 1 would fit an int. The refusal rests on the type in the schema, not on
             // the value, so a mismatched schema is found even with data that happens to fit.
             decode_text<Pair>(R"({"a": 1, "b": 2})",
                               R"({"type": "record", "name": "Pair", "fields": [
                                   {"name": "a", "type": "long"}, {"name": "b", "type": "long"}]})");
         },
         "Schema mismatch: the schema has long where int is read"},
        {"schema int where long is read",
         [] {
             // The opposite direction: an int would always fit a long, and the mismatch is an
             // error all the same.
             decode_text<Pair>(R"({"a": 1, "b": 2})",
                               R"({"type": "record", "name": "Pair", "fields": [
                                   {"name": "a", "type": "int"}, {"name": "b", "type": "int"}]})");
         },
         "Schema mismatch: the schema has int where long is read"},
        {"truncated data", [] { decode_text<Pair>(R"({"a": 1, "b")", kPairSchema); }, "Invalid JSON data"},
        {"empty data", [] { decode_text<Pair>("", kPairSchema); }, "Invalid JSON data"},
        {"unknown enum symbol",
         [&] { decode_text<Sample>(replace(sample, "\"GREEN\"", "\"PURPLE\""), kSampleSchema); },
         "Unknown symbol \"PURPLE\" for enum test.Color"},
        {"enum symbol the reader does not know",
         [&] {
             // The schema now has CYAN as symbol 3, so the decoder finds the symbol, and it is the
             // bound of 3 in the reader of Color that refuses it. In the case before, the decoder
             // itself does not know the symbol.
             decode_text<Sample>(replace(sample, "\"GREEN\"", "\"CYAN\""),
                                 replace(kSampleSchema, "\"BLUE\"]", "\"BLUE\", \"CYAN\"]"));
         },
         "enum value 3 is out of bound for Color and cannot be decoded"},
        {"unknown union branch",
         [&] { decode_text<Sample>(replace(sample, "{\"string\": \"hi\"}", "{\"int\": 3}"), kSampleSchema); },
         "Unknown union branch \"int\""},
        {"union branch the reader does not know",
         [&] {
             // With int as branch 2 of the schema the decoder accepts the data, and the check in
             // the reader of OptionalText makes the error. In the case before, the decoder finds
             // no such branch.
             decode_text<Sample>(
                 replace(sample, "{\"string\": \"hi\"}", "{\"int\": 3}"),
                 replace(kSampleSchema, "[\"null\", \"string\"]", "[\"null\", \"string\", \"int\"]"));
         },
         "Union index too big"},
        // The null branch is a plain null in the JSON encoding; braces hold only the other branches.
        {"wrapped null for a union",
         [&] {
             decode_text<Sample>(replace(sample, "{\"string\": \"hi\"}", "{\"null\": null}"), kSampleSchema);
         },
         "Unknown union branch \"null\""},
        {"union object with two members",
         [&] {
             // Once the value of the string branch has been read, the object has to close. A
             // further member is an error even when it names another branch of the union.
             decode_text<Sample>(
                 replace(sample, "{\"string\": \"hi\"}", "{\"string\": \"hi\", \"null\": null}"),
                 kSampleSchema);
         },
         "Union object holds more than its branch"},
        {"bare value for a union",
         [&] { decode_text<Sample>(replace(sample, "{\"string\": \"hi\"}", "\"hi\""), kSampleSchema); },
         "Expected JSON union"},
        {"byte above 255", [&] { decode_text<Sample>(replace(sample, "\\u00ff", "\\u0100"), kSampleSchema); },
         "Character above U+00FF"},
        {"fixed of the wrong size",
         [&] { decode_text<Sample>(replace(sample, "\"abcd\"", "\"abc\""), kSampleSchema); },
         "needs 4 bytes"},
        {"number for boolean", [&] { decode_text<Sample>(replace(sample, "true", "1"), kSampleSchema); },
         "Expected JSON boolean"},
        {"map value of the wrong type",
         [&] { decode_text<Sample>(replace(sample, "\"y\": 2", "\"y\": []"), kSampleSchema); },
         "Expected JSON int"},
        {"array for map",
         [&] { decode_text<Sample>(replace(sample, "{\"x\": 1, \"y\": 2}", "[]"), kSampleSchema); },
         "Expected JSON map"},
        {"object for array",
         [&] { decode_text<Sample>(replace(sample, "[\"p\", \"q\"]", "{}"), kSampleSchema); },
         "Expected JSON array"},
    };
    for (const Case& c : cases) {
        // The lambdas run here and not while the table is built, so an error belongs to the case
        // whose name is printed with it.
        const std::string error = error_of(c.run);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got \"" << error << "\"";
    }
}

TEST(JsonDecoder, DecodesEveryReaderType) {
    const Sample s = decode_text<Sample>(kSampleData, kSampleSchema);
    EXPECT_EQ(s.color, test_records::Color::Green);
    EXPECT_EQ(s.counts, (std::map<std::string, int32_t>{{"x", 1}, {"y", 2}}));
    EXPECT_EQ(s.names, (std::vector<std::string>{"p", "q"}));
    EXPECT_TRUE(s.note.present);
    EXPECT_EQ(s.note.text, "hi");
    // In bytes and fixed values a character stands for one byte with the value of its code, so
    // U+00FF gives the single byte 0xFF and not the two bytes of its UTF-8 form.
    EXPECT_EQ(s.raw, (std::vector<uint8_t>{0x00, 0xFF}));
    EXPECT_EQ(s.tag, (std::array<uint8_t, 4>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(s.pair.a, -3);
    EXPECT_EQ(s.pair.b, 4);
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.ratio, 0.5);

    // The null branch, empty containers, integral JSON numbers for a double, int64 extremes.
    const Sample t = decode_text<Sample>(
        R"({"color": "BLUE", "counts": {}, "names": [], "note": null, "raw": "", "tag": "\u0001\u0002\u0003\u0004",
            "pair": {"a": -2147483648, "b": -9223372036854775808}, "flag": false, "ratio": 3})",
        kSampleSchema);
    EXPECT_EQ(t.color, test_records::Color::Blue);
    EXPECT_TRUE(t.counts.empty());
    EXPECT_TRUE(t.names.empty());
    EXPECT_FALSE(t.note.present);
    EXPECT_TRUE(t.raw.empty());
    EXPECT_EQ(t.tag, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // The lowest int is accepted, while one less, -2147483649, is refused in the failure table.
    // The checks after it do the same for the lowest and the highest long.
    EXPECT_EQ(t.pair.a, INT32_MIN);
    EXPECT_EQ(t.pair.b, INT64_MIN);
    EXPECT_EQ(t.ratio, 3.0);
    EXPECT_EQ(decode_text<Pair>(R"({"a": 2147483647, "b": 9223372036854775807})", kPairSchema).b, INT64_MAX);
    // What follows the value is not looked at.
    EXPECT_EQ(decode_text<Pair>(R"({"a": 7, "b": 8} trailing, not JSON)", kPairSchema).a, 7);
}

TEST(JsonDecoder, DuplicateMapKeysLaterWins) {
    const char* const schema = R"({"type": "map", "values": "int"})";
    using Map = std::map<std::string, int32_t>;
    EXPECT_EQ(decode_text<Map>(R"({"m": 1, "n": 2, "m": 3})", schema), (Map{{"m", 3}, {"n", 2}}));
    // Here the later value is also the smaller one, which tells the rule that the later entry wins
    // from one that would keep the larger.
    EXPECT_EQ(decode_text<Map>(R"({"m": 3, "m": 1})", schema), (Map{{"m", 1}}));
}

TEST(JsonDecoder, StringEscapes) {
    struct Case {
        const char* json;
        // A std::string and not a C string, because one expected text holds a NUL character: three
        // letters, the NUL and six letters make the length of 10 that is given with it.
        std::string text;
    };
    // Escapes are decoded to UTF-8: U+00E9 becomes two bytes, U+20AC three, and the surrogate pair
    // d83d, de00 the four bytes of U+1F600. Bytes that are UTF-8 already, as in the last case,
    // pass through unchanged.
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00 smile")", "\xF0\x9F\x98\x80 smile"},  // a surrogate pair is one code point
        {R"("nul\u0000inside")", std::string("nul\0inside", 10)},
        {"\"raw \xC3\xA9\"", "raw \xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_text<std::string>(c.json, R"("string")"), c.text) << c.json;
    }
    // A lone surrogate is not a character.
    EXPECT_NE(error_of([] { decode_text<std::string>(R"("\ud83d")", R"("string")"); }), "");
}

// The text is 34890 bytes long: 22890 for the items, 6000 for their quotation marks, 5998 for the
// separators and 2 for the brackets. Chunks of 8192 bytes have to be refilled four times for it,
// and a string may begin in one chunk and end in the next.
TEST(JsonDecoder, DataLongerThanOneReadBuffer) {
    std::string data = "[";
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("item" + std::to_string(i));
        data += (i ? ", \"" : "\"") + expected.back() + "\"";
    }
    data += "]";
    // Makes sure that the data needs more than three chunks; with shorter data the test would say
    // nothing about refills.
    ASSERT_GT(data.size(), 3u * 8192u);
    EXPECT_EQ(decode_text<std::vector<std::string>>(data, R"({"type": "array", "items": "string"})"),
              expected);
}

// Every level of arrays and objects counts, in values read or skipped: 256 levels are read, 257 refused.
TEST(JsonDecoder, NestingBound) {
    const std::string tree_schema = R"({"type": "record", "name": "Tree", "fields": [
        {"name": "kids", "type": {"type": "array", "items": "Tree"}}]})";
    // A level opens an object and the array inside it. 128 levels therefore meet the bound of 256
    // exactly, and 129 levels, at 258 containers, are the first to pass it.
    auto tree = [](size_t levels) {  // 2 x levels nested containers
        return repeat("{\"kids\": [", levels) + repeat("]}", levels);
    };
    // Skips the root array without reading an item. The data nests arrays where the schema has
    // ints, and the case of 256 levels still succeeds: skipping follows the structure of the text
    // and does not compare the items with the schema. The depth is counted all the same.
    auto skip_ints = [](const std::string& data) {
        avro::ValidSchema schema = avro::compileJsonSchemaFromString(R"({"type": "array", "items": "int"})");
        avro::InputStreamPtr in =
            avro::memoryInputStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        avro::DecoderPtr d = avro::jsonDecoder(schema);
        d->init(*in);
        d->skipArray();
    };
    const char* const too_deep = "JSON data nested deeper than 256 levels";
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string error;
    };
    // The last text has exactly kMaxJsonLength characters, so the bound on the length lets it
    // through and the bound on the depth has to stop it, at the 257th bracket.
    const Case cases[] = {
        {"128 levels of a recursive record", [&] { decode_text<test_records::Tree>(tree(128), tree_schema); },
         ""},
        {"129 levels of a recursive record", [&] { decode_text<test_records::Tree>(tree(129), tree_schema); },
         too_deep},
        {"skipped array of 256 levels", [&] { skip_ints(repeat("[", 256) + repeat("]", 256)); }, ""},
        {"skipped array of 257 levels", [&] { skip_ints(repeat("[", 257) + repeat("]", 257)); }, too_deep},
        {"a 64 MiB text of '['", [&] { skip_ints(std::string(avro::kMaxJsonLength, '[')); }, too_deep},
    };
    // The error texts are compared whole here, with an empty text for the cases that must succeed.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.name;
}

// A schema whose records name earlier ones can hold a chain of them as long as the file; the decoder follows
// such a chain without recursion.
TEST(JsonDecoder, LongChainOfNamedRecords) {
    // One nested call for each record would mean 200000 stack frames, more than a usual thread
    // stack holds, so recursion along the chain would show as a crash of the test.
    const size_t count = 200000;
    const avro::ValidSchema schema = avro::compileJsonSchemaFromString(record_chain_union(count));
    const std::string last = "R" + std::to_string(count - 1);
    struct Case {
        std::string data;
        std::string error;
    };
    // The last record is R199999. In the first case its data is a number instead of an object. In
    // the second, the union's object and 300 nested records pass the bound of 256 before the
    // unclosed end of the text is reached. In the third, R2, R1 and R0 are nested and complete, so
    // nothing is reported.
    const Case cases[] = {
        {"{\"" + last + "\": 5}", "Expected JSON object for a record, found 5"},
        {"{\"" + last + "\": " + repeat("{\"f\": ", 300), "JSON data nested deeper than 256 levels"},
        {"{\"R2\": {\"f\": {\"f\": {}}}}", ""},
    };
    for (const Case& c : cases) {
        avro::InputStreamPtr in =
            avro::memoryInputStream(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
        avro::DecoderPtr d = avro::jsonDecoder(schema);
        d->init(*in);
        // The records of the chain hold nothing that a caller could ask for, so the decoder goes
        // through them inside decodeUnionIndex(), and this one call reports the errors that lie
        // within them.
        EXPECT_EQ(error_of([&] { d->decodeUnionIndex(); }), c.error) << c.data.substr(0, 40);
    }
}

namespace {

// The reader's report of a syntax error in `text`: its own start (`what` the text is), then what a DOM parse
// of the same text by nlohmann-json says, with the quote cut as the reader cuts it (the texts quoted here are
// ASCII). Empty when the DOM parse accepts the text.
std::string dom_syntax_error(const std::string& text, const std::string& what = "Invalid JSON data") {
    std::string message;
    try {
        // parse() throws on a syntax error by default, so getting a value back means that the text
        // was accepted.
        if (!nlohmann::json::parse(text).is_discarded()) return std::string();
    } catch (const nlohmann::json::exception& e) {
        message = e.what();
    }
    // The parser quotes its input after one of two phrases: "last read" for syntax errors, and
    // "parsing" for a number that overflows, such as 1e999. A message with neither phrase is left
    // as it is.
    for (const char* opening : {"last read: '", "parsing '"}) {
        const size_t from = message.find(opening);
        if (from == std::string::npos) continue;
        const size_t start = from + std::strlen(opening);
        const size_t end = message.find('\'', start);
        // The cut counts bytes, which would split a longer character; hence the need for ASCII. An
        // unterminated string of 1000 y is quoted with its opening mark as 1001 bytes: the first
        // 64 stay and the other 937 give way to three dots.
        if (end - start > avro::kMaxExcerpt)
            message.replace(start + avro::kMaxExcerpt, end - start - avro::kMaxExcerpt, "...");
        break;
    }
    return what + ": " + message;
}

}  // namespace

// The reader's syntax errors are those of nlohmann-json's DOM parse of the same text, the text that they
// quote cut after 64 bytes and followed by "...". What the lexer quotes starts at the last string or number;
// white space and literals before a bad token are quoted too, control characters as "<U+000A>".
TEST(JsonReader, SyntaxErrorsAsTheDomParseGivesThem) {
    // The parser quotes a line feed as eight characters, so where the quote starts with these, the
    // first eight of the 1000 already fill the 64 bytes.
    const std::string newlines(1000, '\n');
    const std::vector<std::string> texts = {
        "[1, x]",
        "{\"a\" x",
        "{\"a\": 1 x",
        "{\"a\": 1,}",
        "\"abc\" [",
        "{} x",
        "tru",
        "[true, fals]",
        "-",
        "[1.]",
        "[1e999]",
        "\"a\x01b\"",
        "\xEF\xBB\xBF  x",
        "\xEF\xBBx",
        "[1,2",
        newlines + "x",
        std::string(1000, '\t') + "x",
        "[\"a\"" + newlines + "x",
        "[12" + newlines + ", x",
        "[" + repeat("true, ", 200) + "x]",
        "[" + repeat("null,\n", 200) + "x]",
        "\"" + std::string(1000, 'y'),
        "[" + std::string(400, '1') + "]",
    };
    for (const std::string& text : texts) {
        const std::string expected = dom_syntax_error(text);
        // Without this check an accepted text would give an empty expectation, which a reader that
        // reports nothing would match.
        ASSERT_FALSE(expected.empty()) << "a DOM parse accepts " << text.substr(0, 40);
        const std::string error = error_of([&] {
            // Takes tokens up to the end of the first value and then asks for the end of the text,
            // since a DOM parse refuses what follows the value while the decoder ignores it. In
            // "{} x" the value itself is complete, and expectEnd() has to report the x.
            avro::JsonReader reader(text, "Invalid JSON data", "too deep");
            do reader.take();
            while (!reader.done());
            reader.expectEnd();
        });
        EXPECT_EQ(error, expected) << text.substr(0, 40);
    }
}

// Reports quote at most 64 bytes of a value, cut between characters, followed by "...".
TEST(JsonDecoder, ReportsQuoteShortExcerpts) {
    const std::string x1000(1000, 'x');
    const std::string x64(64, 'x');
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string error;
    };
    // Where a report puts quotation marks around a decoded string, they do not count towards the
    // 64 bytes, so 64 x are left of 1000. A number is quoted without marks, and 64 of its 100
    // digits remain.
    const Case cases[] = {
        {"long string for an int",
         [&] { decode_text<Pair>(R"({"a": ")" + x1000 + R"(", "b": 2})", kPairSchema); },
         "Expected JSON int, found string \"" + x64 + "...\""},
        {"long misnamed field", [&] { decode_text<Pair>(R"({")" + x1000 + R"(": 1, "b": 2})", kPairSchema); },
         "Incorrect field: expected \"a\" of Pair, found field \"" + x64 + "...\""},
        {"long number out of range",
         [&] { decode_text<Pair>(R"({"a": )" + std::string(100, '1') + R"(, "b": 2})", kPairSchema); },
         "Value out of range for int: " + std::string(64, '1') + "..."},
        {"long unknown enum symbol",
         [&] { decode_text<Sample>(replace(kSampleData, "GREEN", x1000), kSampleSchema); },
         "Unknown symbol \"" + x64 + "...\" for enum test.Color"},
        {"long unknown union branch",
         [&] {
             // The union object gets a single member whose name is the 1000 x, so the excerpt is
             // taken from the branch name and not from a value.
             decode_text<Sample>(replace(kSampleData, "{\"string\": \"hi\"}", "{\"" + x1000 + "\": 1}"),
                                 kSampleSchema);
         },
         "Unknown union branch \"" + x64 + "...\""},
        {"unterminated long string", [&] { decode_text<Pair>(R"({"a": ")" + x1000, kPairSchema); },
         dom_syntax_error(R"({"a": ")" + x1000)},
        // 21 three-byte characters are 63 bytes; the 22nd would pass the bound.
        {"multi-byte characters",
         [&] { decode_text<Pair>(R"({"a": ")" + repeat("\u20ac", 100) + R"("})", kPairSchema); },
         "Expected JSON int, found string \"" + repeat("\xE2\x82\xAC", 21) + "...\""},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.name;
    // Between the parser's words the excerpt is the reader's own: 63 bytes after the quotation mark, then
    // "...".
    const std::string quoted = "'\"" + std::string(63, 'x') + "...'";
    const std::string error = error_of([&] { decode_text<Pair>(R"({"a": ")" + x1000, kPairSchema); });
    // With a text shorter than the quote, the subtraction below would wrap around and substr()
    // would throw. The quote is spelled out here, which checks the cut apart from
    // dom_syntax_error(), whose expectation is cut in the same way.
    ASSERT_GE(error.size(), quoted.size()) << error;
    EXPECT_EQ(error.substr(error.size() - quoted.size()), quoted) << error;
}

// Nested containers and records whose fields are named types given by reference.
TEST(JsonDecoder, NestedContainersAndReferences) {
    const char* const schema = R"({"type": "array", "items": {"type": "map", "values": {
        "type": "array", "items": {"type": "record", "name": "Pair", "namespace": "n",
            "fields": [{"name": "a", "type": "int"}, {"name": "b", "type": "long"}]}}}})";
    using Value = std::vector<std::map<std::string, std::vector<Pair>>>;
    // The empty array under "e" and the empty object between the two filled ones make the decoder
    // close a container in which no value was read and go on with what follows it.
    const Value v = decode_text<Value>(
        R"([{"k": [{"a": 1, "b": 2}, {"a": 3, "b": 4}], "e": []}, {}, {"z": [{"a": 5, "b": 6}]}])", schema);
    // The sizes are asserted before the elements are used, because indexing a vector past its end
    // is undefined; at() on the map throws for an absent key.
    ASSERT_EQ(v.size(), 3u);
    ASSERT_EQ(v[0].at("k").size(), 2u);
    EXPECT_EQ(v[0].at("k")[1].b, 4);
    EXPECT_TRUE(v[0].at("e").empty());
    EXPECT_TRUE(v[1].empty());
    EXPECT_EQ(v[2].at("z")[0].a, 5);
}

TEST(JsonDecoder, RecordsWithoutFieldsEverywhere) {
    const char* const schema =
        R"({"type": "array", "items": {"type": "record", "name": "WithEmpties", "fields": [
        {"name": "first", "type": {"type": "record", "name": "Hollow", "fields": [
            {"name": "inner", "type": {"type": "record", "name": "Empty", "fields": []}}]}},
        {"name": "a", "type": "int"},
        {"name": "list", "type": {"type": "array", "items": "Empty"}},
        {"name": "map", "type": {"type": "map", "values": "Hollow"}},
        {"name": "u", "type": ["null", "Empty"]},
        {"name": "last", "type": "Empty"}]}})";
    // The first element fills the containers and takes the Empty branch of the union; the second
    // has empty containers and null. A decoder that loses its place around the empty objects would
    // misread the int of the second element.
    const std::string data = R"([
        {"first": {"inner": {}}, "a": 1, "list": [{}, {}], "map": {"k": {"inner": {}}, "j": {"inner": {}}},
         "u": {"Empty": {}}, "last": {}},
        {"first": {"inner": {}}, "a": 2, "list": [], "map": {}, "u": null, "last": {}}])";
    using test_records::WithEmpties;
    std::vector<WithEmpties> v;
    // The assignment happens inside error_of, so a refused text is shown with its message. In that
    // case v stays empty and the size check below ends the test before v is indexed.
    EXPECT_EQ(error_of([&] { v = decode_text<std::vector<WithEmpties>>(data, schema); }), "");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].a, 1);
    // The items make no decoder call, but they still have to be counted: two empty objects give
    // two elements.
    EXPECT_EQ(v[0].list.size(), 2u);
    EXPECT_EQ(v[0].map.size(), 2u);
    EXPECT_TRUE(v[0].present);
    EXPECT_EQ(v[1].a, 2);
    EXPECT_TRUE(v[1].list.empty());
    EXPECT_FALSE(v[1].present);
    // Their structure is still checked.
    const std::string error = error_of([&] {
        // Only the value under "j" gets a member too many. The reader never asks for anything
        // inside an Empty, so the decoder has to find the extra field while it passes over the
        // object.
        decode_text<std::vector<WithEmpties>>(
            replace(data, R"("j": {"inner": {}})", R"("j": {"inner": {"x": 1}})"), schema);
    });
    EXPECT_NE(error.find("Incorrect field: Empty has no more fields"), std::string::npos) << error;
}

// A root record that the reader makes no call for (no fields, or only such records) is still read whole
// when the decoder starts: anything but its empty objects is refused with the usual texts.
TEST(JsonDecoder, RootRecordWithNothingToRead) {
    const char* const empty = R"({"type": "record", "name": "Empty", "fields": []})";
    const char* const hollow = R"({"type": "record", "name": "Hollow", "fields": [
        {"name": "inner", "type": {"type": "record", "name": "Empty", "fields": []}}]})";
    using test_records::Empty;
    using test_records::Hollow;
    struct Case {
        const char* data;
        std::string error;
    };
    // The syntax errors are those of a DOM parse of the same text by nlohmann-json.
    const Case empty_cases[] = {
        {"{}", ""},
        {" {} trailing, not JSON", ""},  // what follows the value is not looked at, as for any record
        {"42", "Expected JSON object for a record, found 42"},
        {"null", "Expected JSON object for a record, found null"},
        {R"({"x": 1})", "Incorrect field: Empty has no more fields, found field \"x\""},
        {"{/* c */}", dom_syntax_error("{/* c */}")},
        {"[1,2", "Expected JSON object for a record, found '['"},
        {R"({"\u0048)", dom_syntax_error(R"({"\u0048)")},
        {"{", dom_syntax_error("{")},
        {"", dom_syntax_error("")},
    };
    // Hollow adds a field name to check, so an empty object is an error here although it is the
    // valid data for Empty. The data with "inner" twice shows that a repeated field counts as one
    // too many and does not replace the first.
    const Case hollow_cases[] = {
        {R"({"inner": {}})", ""},
        {R"({"inner": {}, "inner": {}})",
         "Incorrect field: Hollow has no more fields, found field \"inner\""},
        {R"({"inner": 42})", "Expected JSON object for a record, found 42"},
        {R"({"inner": {"x": 1}})", "Incorrect field: Empty has no more fields, found field \"x\""},
        {R"({"other": {}})", "Incorrect field: expected \"inner\" of Hollow, found field \"other\""},
        {"{}", "Incorrect field: expected \"inner\" of Hollow, found '}'"},
        {R"({"inner": {})", dom_syntax_error(R"({"inner": {})")},
    };
    // After init() the reader of Empty makes no further call, so the error for a text such as 42
    // can only come from init() itself. For "[1,2" the type is reported and not the syntax error:
    // the first token is already wrong, and the unclosed end is not reached.
    for (const Case& c : empty_cases) {
        EXPECT_EQ(error_of([&] { decode_text<Empty>(c.data, empty); }), c.error) << "Empty: " << c.data;
    }
    for (const Case& c : hollow_cases) {
        EXPECT_EQ(error_of([&] { decode_text<Hollow>(c.data, hollow); }), c.error) << "Hollow: " << c.data;
    }
    // The root was read at the start: a call for more finds nothing left.
    const std::string data = "{}";
    avro::InputStreamPtr in =
        avro::memoryInputStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    avro::DecoderPtr d = avro::jsonDecoder(avro::compileJsonSchemaFromString(empty));
    // Reads the whole root object, since no later call would do so.
    d->init(*in);
    EXPECT_EQ(error_of([&] { d->decodeNull(); }), "Read past the end of the value");
}

// Calls the schema does not expect at that point fail instead of misreading the data.
TEST(JsonDecoder, CallsOutOfSchemaOrder) {
    avro::ValidSchema schema = avro::compileJsonSchemaFromString(R"({"type": "array", "items": "int"})");
    const std::string data = "[1, 2]";
    // Hands the stream out through `in`, because it has to live as long as the decoder, which got
    // only a reference to it. The callers declare `in` before the decoder, so the decoder is
    // destroyed first.
    auto decoder_over = [&](avro::InputStreamPtr& in) {
        in = avro::memoryInputStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        avro::DecoderPtr d = avro::jsonDecoder(schema);
        d->init(*in);
        return d;
    };
    struct Case {
        const char* name;
        std::function<void(avro::Decoder&)> calls;
        const char* error;
    };
    const Case cases[] = {
        {"map calls on an array", [](avro::Decoder& d) { d.mapStart(); }, "Schema mismatch"},
        {"next before the item was read",
         [](avro::Decoder& d) {
             // arrayStart() announces the first item, and arrayNext() may follow only once that
             // item has been read.
             d.arrayStart();
             d.arrayNext();
         },
         "arrayNext called where"},
        {"read past the end",
         [](avro::Decoder& d) {
             // The usual loop over an array, with 0 as the end. It reads a single int in each
             // round whatever the count is, which fits a decoder that announces its items one at a
             // time. For [1, 2] the second arrayNext() gives 0, and the read after the loop finds
             // the value finished.
             for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) d.decodeInt();
             d.decodeInt();
         },
         "Read past the end"},
        {"item without announcement",
         [](avro::Decoder& d) {
             // The second read fails although the data holds a 2 at this point: arrayStart()
             // announced one item, and arrayNext() has to announce the next.
             d.arrayStart();
             d.decodeInt();
             d.decodeInt();
         },
         "Item read before"},
    };
    for (const Case& c : cases) {
        avro::InputStreamPtr in;
        avro::DecoderPtr d = decoder_over(in);
        const std::string error = error_of([&] { c.calls(*d); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got \"" << error << "\"";
    }
    // Skipping a whole array leaves the decoder at the end of the value.
    avro::InputStreamPtr in;
    avro::DecoderPtr d = decoder_over(in);
    // A result of 0 tells the caller that no items are left for it to skip itself.
    EXPECT_EQ(d->skipArray(), 0u);
    EXPECT_NE(error_of([&] { d->decodeInt(); }).find("Read past the end"), std::string::npos);
}

TEST(SchemaCompiler, AcceptedSchemasInCanonicalForm) {
    struct Case {
        const char* schema;
        const char* canonical;
    };
    // A named type is written out where it is defined and by its full name afterwards. E, defined
    // within a.b.Outer, is a.b.E; from inside d.G, where the namespace is d, it must be given in
    // full. Plain lies in the null namespace and is still found by its short name from within a.b.
    // Attributes such as logicalType are dropped.
    const Case cases[] = {
        {R"("int")", R"("int")"},
        {R"({"type": "long", "logicalType": "timestamp-millis"})", R"("long")"},
        {R"(["null", "string", {"type": "array", "items": "bytes"}])",
         R"(["null","string",{"type":"array","items":"bytes"}])"},
        // doc (of records, fields and enums), default, aliases and order are ignored; the enclosing namespace
        // passes to nested types and to short-name references; an explicit namespace and a dotted name
        // override it; the empty namespace is the null namespace.
        {R"({"type": "record", "name": "Outer", "namespace": "a.b", "doc": "d", "aliases": ["O"], "fields": [
              {"name": "e", "doc": "d", "type": {"type": "enum", "name": "E", "doc": "d", "symbols": ["X", "Y"]},
               "default": "X"},
              {"name": "f", "type": {"type": "fixed", "name": "F", "namespace": "c", "size": 2}, "order": "ignore"},
              {"name": "g", "type": {"type": "record", "name": "d.G", "fields": [{"name": "h", "type": "a.b.E"}]}},
              {"name": "i", "type": {"type": "map", "values": "c.F"}},
              {"name": "j", "type": ["null", "Outer"]},
              {"name": "k", "type": {"type": "record", "name": "Plain", "namespace": "", "fields": []}},
              {"name": "l", "type": "Plain"},
              {"name": "m", "type": "E"}]})",
         R"({"name":"a.b.Outer","type":"record","fields":[)"
         R"({"name":"e","type":{"name":"a.b.E","type":"enum","symbols":["X","Y"]}},)"
         R"({"name":"f","type":{"name":"c.F","type":"fixed","size":2}},)"
         R"({"name":"g","type":{"name":"d.G","type":"record","fields":[{"name":"h","type":"a.b.E"}]}},)"
         R"({"name":"i","type":{"type":"map","values":"c.F"}},)"
         R"({"name":"j","type":["null","a.b.Outer"]},)"
         R"({"name":"k","type":{"name":"Plain","type":"record","fields":[]}},)"
         R"({"name":"l","type":"Plain"},{"name":"m","type":"a.b.E"}]})"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::string canonical;
        // error_of keeps the message of a refused schema for the check below; the canonical text
        // then stays empty and is reported as well.
        error = error_of([&] { canonical = avro::compileJsonSchemaFromString(c.schema).toJson(); });
        EXPECT_EQ(error, "") << c.schema;
        EXPECT_EQ(canonical, c.canonical) << c.schema;
    }
}

TEST(SchemaCompiler, RejectedSchemas) {
    struct Case {
        const char* schema;
        const char* error;
    };
    // The name of a record is taken before its fields are compiled, so an enum R inside the record
    // R is a duplicate; a recursive type relies on the same order to find itself. The fixed type
    // x.F is not found as F from a record without a namespace. Empty text is a syntax error, while
    // 42 is valid JSON and fails only as a schema.
    const Case cases[] = {
        {R"("Unknown")", "Unknown type: Unknown"},
        {R"({"type": "record", "name": "R", "fields": [{"name": "a", "type": "S"}]})", "Unknown type: S"},
        // A short name is looked up in the enclosing namespace, not in every namespace.
        {R"({"type": "record", "name": "R", "fields": [
              {"name": "a", "type": {"type": "fixed", "name": "x.F", "size": 1}}, {"name": "b", "type": "F"}]})",
         "Unknown type: F"},
        {R"({"type": "record", "name": "R", "fields": [
              {"name": "a", "type": {"type": "enum", "name": "R", "symbols": ["A"]}}]})",
         "Duplicate name: R"},
        {R"({"type": "record", "name": "R", "fields": [{"name": "a", "type": "int"}, {"name": "a", "type": "int"}]})",
         "Duplicate field a"},
        {R"({"type": "enum", "name": "E", "symbols": ["A", "A"]})", "Duplicate symbol A"},
        {R"(["int", "int"])", "Duplicate type in union: int"},
        {R"(["null", ["int"]])", "Union may not immediately contain another union"},
        {R"({"type": "record", "name": "1R", "fields": []})", "Invalid name"},
        {R"({"type": "record", "name": "int", "fields": []})", "Cannot redefine primitive type"},
        {R"({"type": "record", "name": "R"})", "has no \"fields\""},
        {R"({"type": "fixed", "name": "F"})", "has no \"size\""},
        {R"({"type": "fixed", "name": "F", "size": -1})", "is not a count"},
        {R"({"type": "array"})", "has no \"items\""},
        {R"({"name": "x"})", "has no \"type\""},
        {R"({"type": "record", "name": "R", "fields": [)", "Invalid schema JSON"},
        {"", "Invalid schema JSON"},
        {"42", "Invalid schema"},
    };
    for (const Case& c : cases) {
        // The compiled schema is dropped, as only the error matters. A schema that is accepted
        // gives an empty text, in which the expected part is not found.
        const std::string error = error_of([&] { avro::compileJsonSchemaFromString(c.schema); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.schema << ": got \"" << error << "\"";
    }
    std::ifstream absent("/nonexistent/schema.avsc");
    avro::ValidSchema schema;
    // Compared whole: an absent file leaves the stream in a failed state, which is reported as
    // such and not as empty JSON.
    EXPECT_EQ(error_of([&] { avro::compileJsonSchema(absent, schema); }), "Input stream is not good");
}

// The nesting bound holds for every value of a schema, the members the compiler never reads included; the
// record's object is the first level.
TEST(SchemaCompiler, NestingBoundedInEveryValue) {
    // The brackets go into doc, whose content has no effect on the compiled schema, so the depth
    // is the only thing that can make this schema fail.
    auto with_doc = [](size_t levels) {
        return R"({"type": "record", "name": "R", "fields": [], "doc": )" + repeat("[", levels) +
               repeat("]", levels) + "}";
    };
    struct Case {
        const char* name;
        std::string schema;
        std::string error;
    };
    // With the record's object as level 1, a doc of 255 levels reaches 256 and passes, while one
    // of 256 levels reaches 257. For the unclosed brackets the depth is reported and not the
    // syntax error, so the bound is applied while the text is being read and not to a finished
    // parse.
    const Case cases[] = {
        {"doc of 255 levels", with_doc(255), ""},
        {"doc of 256 levels", with_doc(256), "Schema is nested too deeply"},
        {"doc of 100000 levels", with_doc(100000), "Schema is nested too deeply"},
        {"unknown attribute of a field",
         R"({"type": "record", "name": "R", "fields": [{"name": "a", "type": "int", "meta": )" +
             repeat("{\"m\": ", 100000) + "1" + repeat("}", 100000) + "}]}",
         "Schema is nested too deeply"},
        {"unclosed nesting", repeat("[", 100000), "Schema is nested too deeply"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { avro::compileJsonSchemaFromString(c.schema); }), c.error) << c.name;
    }
}

// An error names the offending value by its compact JSON text, cut after 64 bytes and followed by "...".
TEST(SchemaCompiler, ErrorsQuoteShortExcerpts) {
    const std::string a1000(1000, 'a');
    struct Case {
        const char* name;
        std::string schema;
        std::string error;
    };
    // The excerpt has its members sorted by name, so doc comes before name in the first case; its
    // 36 bytes need no cut. In the second case the brace, the name and the marks take 8 bytes and
    // leave 56 for the a's. In the third, 7 bytes leave 57 for the brackets. The opening mark of
    // the invalid symbol counts too and leaves 63 dashes.
    const Case cases[] = {
        {"short object without a type", R"({"name": "x", "doc": [1, 2.5, true, null]})",
         R"(Schema object {"doc":[1,2.5,true,null],"name":"x"} has no "type")"},
        {"object with a long doc", R"({"doc": ")" + a1000 + R"("})",
         "Schema object {\"doc\":\"" + std::string(56, 'a') + "... has no \"type\""},
        {"object with a deep doc", R"({"doc": )" + repeat("[", 200) + repeat("]", 200) + "}",
         "Schema object {\"doc\":" + repeat("[", 57) + "... has no \"type\""},
        {"long unknown type", "\"" + a1000 + "\"", "Unknown type: " + std::string(64, 'a') + "..."},
        {"long invalid symbol",
         R"({"type": "enum", "name": "E", "symbols": [")" + std::string(100, '-') + R"("]})",
         "Invalid symbol in enum E: \"" + std::string(63, '-') + "..."},
        {"unterminated long string", "\"" + a1000, dom_syntax_error("\"" + a1000, "Invalid schema JSON")},
        {"text after the schema", "\"int\" x", dom_syntax_error("\"int\" x", "Invalid schema JSON")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { avro::compileJsonSchemaFromString(c.schema); }), c.error) << c.name;
    }
    const std::string quoted = "'\"" + std::string(63, 'a') + "...'";
    const std::string error = error_of([&] { avro::compileJsonSchemaFromString("\"" + a1000); });
    // Guards the subtraction below against wrapping around when the text is shorter than the
    // quote.
    ASSERT_GE(error.size(), quoted.size()) << error;
    EXPECT_EQ(error.substr(error.size() - quoted.size()), quoted) << error;
}

// A recursive type refers to itself without owning itself; decoding follows the reference.
TEST(SchemaCompiler, RecursiveType) {
    avro::ValidSchema schema =
        avro::compileJsonSchemaFromString(R"({"type": "record", "name": "Cell", "fields": [
        {"name": "value", "type": "int"}, {"name": "next", "type": ["null", "Cell"]}]})");
    // The inner use of Cell is written as its name only, which is what ends the output for a type
    // that contains itself.
    EXPECT_EQ(schema.toJson(), R"({"name":"Cell","type":"record","fields":[{"name":"value","type":"int"},)"
                               R"({"name":"next","type":["null","Cell"]}]})");
    const std::string data = R"({"value": 1, "next": {"Cell": {"value": 2, "next": null}}})";
    avro::InputStreamPtr in =
        avro::memoryInputStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    avro::DecoderPtr d = avro::jsonDecoder(schema);
    d->init(*in);
    // The calls follow the data without one for entering or leaving a record: the int of the outer
    // Cell, branch 1 of its union, the int of the inner Cell, then branch 0 and the null.
    EXPECT_EQ(d->decodeInt(), 1);
    EXPECT_EQ(d->decodeUnionIndex(), 1u);
    EXPECT_EQ(d->decodeInt(), 2);
    EXPECT_EQ(d->decodeUnionIndex(), 0u);
    d->decodeNull();
    // Watches the root node without owning it. The schema and the decoder are then released, since
    // either of them could keep the nodes alive.
    std::weak_ptr<const avro::schema::Node> root = schema.root();
    schema = avro::ValidSchema();
    d.reset();
    // Holds only when no node owns itself through the reference to Cell. A cycle of shared
    // pointers would keep the root alive after its last outside owner is gone.
    EXPECT_TRUE(root.expired());
}
