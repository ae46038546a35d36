#include "avro/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "avro/decoder.h"
#include "avro/exception.h"

namespace avro {

namespace {

using Json = nlohmann::json;
// nlohmann-json's own lexer, so that strings, escapes and numbers read exactly as a DOM parse reads them; its
// parser is not used, as it wants the whole text before it hands anything out.
using Lex = nlohmann::detail::lexer<Json, nlohmann::detail::iterator_input_adapter<const char*>>;
using T = Lex::token_type;

}  // namespace

std::string excerpt(const std::string& text) {
    if (text.size() <= kMaxExcerpt) return text;
    // Not inside a UTF-8 sequence: back off over its continuation bytes.
    size_t cut = kMaxExcerpt;
    // text[cut] is the first byte dropped; if it is a continuation byte, cutting there would split
    // a character. With a three-byte character at offsets 63 to 65, cut moves from 64 to 63 and
    // the whole character is left out. Three steps suffice, as a UTF-8 sequence has at most three
    // continuation bytes.
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
    return text.substr(0, cut) + "...";
}

std::string readJsonText(InputStream& in, const std::string& subject) {
    std::string text;
    const uint8_t* data;
    size_t len;
    while (in.next(&data, &len)) {
        // Tested before the append, so text never grows past the limit and the subtraction cannot
        // wrap.
        if (len > kMaxJsonLength - text.size())
            throw Exception(subject + " longer than " + std::to_string(kMaxJsonLength) + " bytes");
        text.append(reinterpret_cast<const char*>(data), len);
    }
    return text;
}

struct JsonReader::Lexer {
    explicit Lexer(std::string t) : text(std::move(t)), lex({text.data(), text.data() + text.size()}) {}

    void scan() {
        // The lexer restarts the text that its errors quote where a string or a number begins, after the
        // white space before it (and the byte order mark at the start); every other token adds to it.
        size_t next = lex.get_position().chars_read_total;
        last = lex.scan();
        if (next == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) next = 3;
        next = text.find_first_not_of(" \t\n\r", next);
        if (next != std::string::npos &&
            (text[next] == '"' || text[next] == '-' || (text[next] >= '0' && text[next] <= '9')))
            quotedFrom = next;
    }

    // The lexer's get_token_string() cut to an excerpt. Only the start of what it would quote is escaped:
    // that text can be everything read so far (white space, literals, separators), and each control
    // character in it grows eightfold.
    std::string quoted() const {
        const size_t end = std::min<size_t>(lex.get_position().chars_read_total, text.size());
        std::string escaped;
        // kMaxExcerpt + 1 characters escape to enough bytes for excerpt() to decide and cut as it would.
        for (size_t i = quotedFrom; i < end && i <= quotedFrom + kMaxExcerpt; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c <= 0x1F) {
                char code[9];
                std::snprintf(code, sizeof code, "<U+%.4X>", c);
                escaped += code;
            } else {
                escaped += static_cast<char>(c);
            }
        }
        return excerpt(escaped);
    }

    // The wording of nlohmann-json's parser, with the token it quotes cut to an excerpt.
    [[noreturn]] void syntaxError(T expected, const char* context, const std::string& invalid) {
        std::string message = std::string("syntax error while parsing ") + context + " - ";
        if (last == T::parse_error) {
            message += std::string(lex.get_error_message()) + "; last read: '" + quoted() + "'";
        } else {
            message += std::string("unexpected ") + Lex::token_type_name(last);
        }
        if (expected != T::uninitialized)
            message += std::string("; expected ") + Lex::token_type_name(expected);
        throw Exception(invalid + ": " +
                        Json::parse_error::create(101, lex.get_position(), message, nullptr).what());
    }

    std::string text;  // before lex, which reads it
    Lex lex;
    T last = T::uninitialized;
    size_t quotedFrom = 0;  // where the text that the lexer's errors quote begins
};

JsonReader::JsonReader(std::string text, std::string invalid, std::string tooDeep)
    : lexer_(std::make_unique<Lexer>(std::move(text))),
      invalid_(std::move(invalid)),
      tooDeep_(std::move(tooDeep)) {}

JsonReader::~JsonReader() = default;

// The reference is to current_, so it holds only until the token is taken. If produce() throws,
// hasCurrent_ stays false and no half-read token is handed out.
const Token& JsonReader::peek() {
    if (!hasCurrent_) {
        produce();
        hasCurrent_ = true;
    }
    return current_;
}

Token JsonReader::take() {
    peek();
    hasCurrent_ = false;
    // Leaving current_ moved-from is fine, because the next token replaces the whole Token, number
    // fields included.
    return std::move(current_);
}

bool JsonReader::done() const { return phase_ == Phase::Done && !hasCurrent_; }

void JsonReader::expectEnd() {
    // Scans directly, past phase_ and current_, so it belongs after the value is complete; earlier
    // it would swallow one of the value's own tokens.
    lexer_->scan();
    if (lexer_->last != T::end_of_input) lexer_->syntaxError(T::end_of_input, "value", invalid_);
}

// The steps of nlohmann-json's parser, one token at a time: each call scans what the grammar needs next.
void JsonReader::produce() {
    Lexer& l = *lexer_;
    switch (phase_) {
        case Phase::NextValue:
            l.scan();
            valueToken();
            return;
        case Phase::FirstItem:
            l.scan();
            // A closing bracket may replace a value only here, right after the opening one. After
            // a comma it reaches valueToken() and is refused, so [] passes and [1,] does not.
            if (l.last == T::end_array) return close(Tok::EndArray);
            return valueToken();
        case Phase::FirstMember:
            l.scan();
            if (l.last == T::end_object) return close(Tok::EndObject);
            return keyToken();
        case Phase::AfterValue:
            l.scan();
            // back() is valid here: complete() chooses AfterValue only while a container is open.
            if (containers_.back()) {
                if (l.last == T::end_array) return close(Tok::EndArray);
                if (l.last != T::value_separator) l.syntaxError(T::end_array, "array", invalid_);
                l.scan();
                return valueToken();
            }
            if (l.last == T::end_object) return close(Tok::EndObject);
            if (l.last != T::value_separator) l.syntaxError(T::end_object, "object", invalid_);
            l.scan();
            return keyToken();
        case Phase::Done:
            break;
    }
    throw Exception("Unexpected end of JSON data");
}

void JsonReader::valueToken() {
    Lexer& l = *lexer_;
    switch (l.last) {
        case T::begin_object:
            return open(false, Tok::BeginObject);
        case T::begin_array:
            return open(true, Tok::BeginArray);
        case T::value_string:
            current_ = Token{Tok::String, std::move(l.lex.get_string())};
            break;
        case T::value_integer:
            current_ = Token{Tok::Integer, std::to_string(l.lex.get_number_integer())};
            current_.integer = l.lex.get_number_integer();
            break;
        case T::value_unsigned:
            current_ = Token{Tok::Unsigned, std::to_string(l.lex.get_number_unsigned())};
            current_.unsignedValue = l.lex.get_number_unsigned();
            break;
        case T::value_float: {
            const double v = l.lex.get_number_float();
            if (!std::isfinite(v)) {
                throw Exception(
                    invalid_ + ": " +
                    Json::out_of_range::create(406, "number overflow parsing '" + l.quoted() + "'", nullptr)
                        .what());
            }
            current_ = Token{Tok::Float, std::move(l.lex.get_string())};
            current_.number = v;
            break;
        }
        case T::literal_true:
        case T::literal_false:
            current_ = Token{Tok::Bool, l.last == T::literal_true ? "true" : "false"};
            current_.boolean = l.last == T::literal_true;
            break;
        case T::literal_null:
            current_ = Token{Tok::Null, {}};
            break;
        case T::parse_error:
            l.syntaxError(T::uninitialized, "value", invalid_);
        default:
            l.syntaxError(T::literal_or_value, "value", invalid_);
    }
    complete();
}

void JsonReader::keyToken() {
    Lexer& l = *lexer_;
    if (l.last != T::value_string) l.syntaxError(T::value_string, "object key", invalid_);
    // Moved out before the next scan, which reuses the lexer's string buffer. The colon is
    // consumed here too, so a key is handed out only once its colon was seen.
    current_ = Token{Tok::Key, std::move(l.lex.get_string())};
    l.scan();
    if (l.last != T::name_separator) l.syntaxError(T::name_separator, "object separator", invalid_);
    phase_ = Phase::NextValue;
}

void JsonReader::open(bool array, Tok kind) {
    // Checked before the push: the 256th nested container is accepted, the 257th throws.
    if (containers_.size() >= kMaxJsonDepth) throw Exception(tooDeep_);
    containers_.push_back(array);
    current_ = Token{kind, {}};
    phase_ = array ? Phase::FirstItem : Phase::FirstMember;
}

void JsonReader::close(Tok kind) {
    // Popped first, so that complete() sees the parent and not the container that just ended.
    containers_.pop_back();
    current_ = Token{kind, {}};
    complete();
}

// For [1], the 1 ends with the array still open and gives AfterValue; the closing bracket empties
// containers_ and gives Done.
void JsonReader::complete() { phase_ = containers_.empty() ? Phase::Done : Phase::AfterValue; }

}  // namespace avro
