#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avro/stream.h"

namespace avro {

// Deepest nesting of arrays and objects a JSON text of the layer (schema or data) may have, anywhere in it:
// deeper texts are refused before anything walks them.
constexpr size_t kMaxJsonDepth = 256;

// Longest part of a value (bytes) that an error message quotes.
constexpr size_t kMaxExcerpt = 64;

// `text` when it is at most kMaxExcerpt bytes, otherwise its start, cut between characters, and "...".
std::string excerpt(const std::string& text);

// Reads the whole of `in`. A text longer than kMaxJsonLength throws Exception(subject + " longer than N
// bytes"), so a wrong path (a device file) is refused instead of read without end.
std::string readJsonText(InputStream& in, const std::string& subject);

enum class Tok {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Key,
    String,
    Integer,
    Unsigned,
    Float,
    Bool,
    Null
};

struct Token {
    Tok kind = Tok::Null;
    std::string text;  // key, string, or the number as written (integers in decimal)
    int64_t integer = 0;
    uint64_t unsignedValue = 0;
    double number = 0;
    bool boolean = false;
};

// Pull reader of one JSON value: hands out its tokens in file order, checking the grammar and the nesting
// bound as it goes, so a caller can refuse a text at the first token that does not fit without reading, or
// holding, the rest. Object members keep file order, duplicate keys included. The lexical rules (strings,
// escapes, UTF-8, numbers) and the syntax error texts are nlohmann-json's, as a DOM parse of the same text
// gives them.
class JsonReader {
public:
    // `invalid` prefixes the report of malformed text ("Invalid JSON data: ..."); `tooDeep` is the report of
    // a value nested deeper than kMaxJsonDepth.
    JsonReader(std::string text, std::string invalid, std::string tooDeep);
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // The next token; past the end of the value: Exception("Unexpected end of JSON data").
    const Token& peek();
    Token take();
    // True once the last token of the value was taken.
    bool done() const;
    // After the value only white space may follow.
    void expectEnd();

private:
    struct Lexer;

    void produce();
    void valueToken();
    void keyToken();
    void open(bool array, Tok kind);
    void close(Tok kind);
    void complete();

    enum class Phase {
        NextValue,    // a value comes next: the whole text's, or one after a key
        FirstItem,    // just after '['
        FirstMember,  // just after '{'
        AfterValue,   // a value inside a container was read
        Done,         // the value is complete
    };

    std::unique_ptr<Lexer> lexer_;
    std::string invalid_;
    std::string tooDeep_;
    Phase phase_ = Phase::NextValue;
    std::vector<bool> containers_;  // open containers, innermost last: true for an array
    Token current_;
    bool hasCurrent_ = false;
};

}  // namespace avro
