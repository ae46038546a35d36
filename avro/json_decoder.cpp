#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avro/decoder.h"
#include "avro/exception.h"
#include "avro/json_reader.h"
#include "avro/schema_node.h"
#include "avro/valid_schema.h"

namespace avro {

namespace {

using schema::Node;

std::string describe(const Token& t) {
    switch (t.kind) {
        case Tok::BeginObject:
            return "'{'";
        case Tok::EndObject:
            return "'}'";
        case Tok::BeginArray:
            return "'['";
        case Tok::EndArray:
            return "']'";
        case Tok::Key:
            return "field \"" + excerpt(t.text) + "\"";
        case Tok::String:
            return "string \"" + excerpt(t.text) + "\"";
        case Tok::Null:
            return "null";
        default:
            return excerpt(t.text);
    }
}

// One open level of the value being decoded.
struct Frame {
    enum Kind { Root, Record, Array, Map, Union } kind;
    const Node* node;
    size_t index = 0;  // record: next field; union: branch
    // Root and union: the one value was handed out. Array and map: an item was announced and not yet fully
    // read.
    bool taken = false;
    bool keyRead = false;  // map: the announced entry's key was read
    bool braced = false;   // union: the branch sits in {"name": value}
};

// Pull decoder over the Avro JSON encoding, driven by the schema: each call must be the one the schema
// expects next, so a reader whose field types or order differ from the schema fails instead of misreading.
class JsonDecoder : public Decoder {
public:
    explicit JsonDecoder(const ValidSchema& schema) : schema_(schema) {
        if (!schema_.root()) throw Exception("Cannot decode with an empty schema");
    }

    // The text is held whole (it is bounded) and decoded as it is read: a value that does not fit the schema
    // is reported at its first token, and nothing after the value is looked at.
    void init(InputStream& is) override {
        stack_.clear();
        reader_.reset();
        reader_ = std::make_unique<JsonReader>(
            readJsonText(is, "JSON data"), "Invalid JSON data",
            "JSON data nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        peek();  // an empty or malformed text fails here
        stack_.push_back(Frame{Frame::Root, schema_.root().get()});
        // A root that gives the reader nothing to call is checked whole here: no later call would look at it.
        if (silent(*schema_.root())) {
            stack_.back().taken = true;
            consumeSilent(*schema_.root());
        }
    }

    void decodeNull() override {
        expect(Type::Null, "null");
        take(Tok::Null, "null");
        valueDone();
    }

    bool decodeBool() override {
        expect(Type::Boolean, "boolean");
        const bool b = take(Tok::Bool, "boolean").boolean;
        valueDone();
        return b;
    }

    int32_t decodeInt() override {
        expect(Type::Int, "int");
        const int64_t v =
            integer("int", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        valueDone();
        return static_cast<int32_t>(v);
    }

    int64_t decodeLong() override {
        expect(Type::Long, "long");
        const int64_t v =
            integer("long", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        valueDone();
        return v;
    }

    float decodeFloat() override {
        expect(Type::Float, "float");
        const double v = number("float");
        valueDone();
        return static_cast<float>(v);
    }

    double decodeDouble() override {
        expect(Type::Double, "double");
        const double v = number("double");
        valueDone();
        return v;
    }

    void decodeString(std::string& value) override {
        if (atMapKey()) {
            value = take(Tok::Key, "map key").text;
            Frame& f = stack_.back();
            f.keyRead = true;
            if (silent(*f.node->items)) {
                consumeSilent(*f.node->items);
                f.taken = false;
            }
            return;
        }
        expect(Type::String, "string");
        value = take(Tok::String, "string").text;
        valueDone();
    }

    void skipString() override {
        std::string ignored;
        decodeString(ignored);
    }

    void decodeBytes(std::vector<uint8_t>& value) override {
        expect(Type::Bytes, "bytes");
        value = codePoints(take(Tok::String, "bytes").text, "bytes");
        valueDone();
    }

    void skipBytes() override {
        std::vector<uint8_t> ignored;
        decodeBytes(ignored);
    }

    void decodeFixed(size_t n, std::vector<uint8_t>& value) override {
        const Node& node = expect(Type::Fixed, "fixed");
        if (node.fixedSize != n)
            throw Exception("Fixed " + node.fullName + " has " + std::to_string(node.fixedSize) +
                            " bytes, not " + std::to_string(n));
        value = codePoints(take(Tok::String, "fixed").text, "fixed");
        if (value.size() != n)
            throw Exception("Fixed " + node.fullName + " needs " + std::to_string(n) +
                            " bytes, the data has " + std::to_string(value.size()));
        valueDone();
    }

    void skipFixed(size_t n) override {
        std::vector<uint8_t> ignored;
        decodeFixed(n, ignored);
    }

    size_t decodeEnum() override {
        const Node& node = expect(Type::Enum, "enum");
        const std::string symbol = take(Tok::String, "enum").text;
        const auto found = node.symbolIndex.find(symbol);
        if (found == node.symbolIndex.end())
            throw Exception("Unknown symbol \"" + excerpt(symbol) + "\" for enum " + node.fullName);
        valueDone();
        return found->second;
    }

    size_t arrayStart() override {
        const Node& node = expect(Type::Array, "array");
        take(Tok::BeginArray, "array");
        stack_.push_back(Frame{Frame::Array, &node});
        return nextItem(Tok::EndArray);
    }

    size_t arrayNext() override {
        requireItemDone(Frame::Array, "arrayNext");
        return nextItem(Tok::EndArray);
    }

    size_t skipArray() override {
        expect(Type::Array, "array");
        if (peek().kind != Tok::BeginArray) mismatch("array");
        skipValue();
        valueDone();
        return 0;
    }

    size_t mapStart() override {
        const Node& node = expect(Type::Map, "map");
        take(Tok::BeginObject, "map");
        stack_.push_back(Frame{Frame::Map, &node});
        return nextItem(Tok::EndObject);
    }

    size_t mapNext() override {
        requireItemDone(Frame::Map, "mapNext");
        return nextItem(Tok::EndObject);
    }

    size_t skipMap() override {
        expect(Type::Map, "map");
        if (peek().kind != Tok::BeginObject) mismatch("map");
        skipValue();
        valueDone();
        return 0;
    }

    size_t decodeUnionIndex() override {
        const Node& node = expect(Type::Union, "union");
        Frame frame{Frame::Union, &node};
        if (peek().kind == Tok::Null) {
            frame.index = branchIndex(node, "null", false);
        } else {
            take(Tok::BeginObject, "union");
            frame.index = branchIndex(node, take(Tok::Key, "union branch").text, true);
            frame.braced = true;
        }
        stack_.push_back(frame);
        const Node& branch = *node.branches[frame.index];
        if (silent(branch)) {
            stack_.back().taken = true;
            consumeSilent(branch);
            valueDone();
        }
        return frame.index;
    }

    void drain() override {}

private:
    const Token& peek() {
        if (!reader_) throw Exception("Decoder is not initialised");
        return reader_->peek();
    }

    void next() { reader_->take(); }

    [[noreturn]] void mismatch(const char* what) {
        throw Exception(std::string("Expected JSON ") + what + ", found " + describe(peek()));
    }

    Token take(Tok kind, const char* what) {
        if (peek().kind != kind) mismatch(what);
        return reader_->take();
    }

    bool atMapKey() const {
        return !stack_.empty() && stack_.back().kind == Frame::Map && stack_.back().taken &&
               !stack_.back().keyRead;
    }

    // Moves to the schema node of the next value, entering records (their fields are matched by name here)
    // and checks that the reader asks for the type the schema has there.
    const Node& expect(Type wanted, const char* call) {
        const Node& node = nextNode();
        if (node.type != wanted)
            throw Exception(std::string("Schema mismatch: the schema has ") + typeName(node.type) +
                            " where " + call + " is read");
        return node;
    }

    const Node& nextNode() {
        while (true) {
            if (stack_.empty()) throw Exception("Decoder is not initialised");
            Frame& f = stack_.back();
            const Node* node = nullptr;
            switch (f.kind) {
                case Frame::Root:
                case Frame::Union:
                    if (f.taken) throw Exception("Read past the end of the value");
                    f.taken = true;
                    node = f.kind == Frame::Root ? f.node : f.node->branches[f.index].get();
                    break;
                case Frame::Record: {
                    if (f.index >= f.node->fields.size()) throw Exception("Read past the end of a record");
                    const schema::Field& field = f.node->fields[f.index++];
                    takeField(*f.node, field);
                    node = field.type.get();
                    break;
                }
                case Frame::Array:
                case Frame::Map:
                    if (!f.taken) throw Exception("Item read before arrayNext/mapNext announced it");
                    if (f.kind == Frame::Map && !f.keyRead) throw Exception("Map value read before its key");
                    if (f.index != 0) throw Exception("Item read twice");
                    f.index = 1;
                    node = f.node->items.get();
                    break;
            }
            const Node& resolved = node->resolve();
            if (resolved.type != Type::Record) return resolved;
            if (silent(resolved)) {
                consumeSilent(resolved);
                valueDone();
                continue;
            }
            take(Tok::BeginObject, "object for a record");
            stack_.push_back(Frame{Frame::Record, &resolved});
            skipSilentFields(stack_.back());
        }
    }

    // Called when a whole value was read: closes every level that this value completes.
    void valueDone() {
        while (true) {
            Frame& f = stack_.back();
            switch (f.kind) {
                case Frame::Root:
                    return;
                case Frame::Array:
                case Frame::Map:
                    f.taken = false;
                    return;
                case Frame::Record:
                    skipSilentFields(f);
                    if (f.index < f.node->fields.size()) return;
                    if (peek().kind != Tok::EndObject)
                        throw Exception("Incorrect field: " + f.node->fullName +
                                        " has no more fields, found " + describe(peek()));
                    next();
                    break;
                case Frame::Union:
                    if (f.braced && peek().kind != Tok::EndObject)
                        throw Exception("Union object holds more than its branch: found " + describe(peek()));
                    if (f.braced) next();
                    break;
            }
            stack_.pop_back();
        }
    }

    void requireItemDone(Frame::Kind kind, const char* call) {
        if (stack_.empty() || stack_.back().kind != kind || stack_.back().taken)
            throw Exception(std::string(call) + " called where the schema does not expect it");
    }

    // Announces one more item (JSON gives no block counts) or, at the closing token, ends the container.
    size_t nextItem(Tok close) {
        Frame& f = stack_.back();
        if (peek().kind == close) {
            next();
            stack_.pop_back();
            valueDone();
            return 0;
        }
        if (close == Tok::EndObject && peek().kind != Tok::Key) mismatch("map key");
        f.taken = true;
        f.keyRead = false;
        f.index = 0;
        if (close == Tok::EndArray && silent(*f.node->items)) {
            consumeSilent(*f.node->items);
            f.taken = false;
        }
        return 1;
    }

    // A record whose fields are all such records (the empty record first) gives the reader nothing to call,
    // so the decoder consumes it by itself as soon as it comes next; otherwise the following call would find
    // it in the way. Walked with a stack of its own: records that name earlier records make chains as long as
    // the schema file. (consumeSilent recurses: each of its levels takes a '{', and the reader bounds those.)
    bool silent(const Node& schema) {
        std::vector<SilentVisit> path;
        bool answer = startSilent(schema.resolve(), path);
        while (!path.empty()) {
            SilentVisit& v = path.back();
            if (v.all && v.field < v.record->fields.size()) {
                const size_t depth = path.size();
                const bool known = startSilent(v.record->fields[v.field++].type->resolve(), path);
                if (path.size() == depth) v.all = known;
                continue;
            }
            answer = v.all;
            silent_[v.record] = answer;
            path.pop_back();
            if (!path.empty()) path.back().all = answer;  // it was true, or the field would not be visited
        }
        return answer;
    }

    struct SilentVisit {
        const Node* record;
        size_t field;  // next field to look at
        bool all;      // the fields before it are silent
    };

    // The answer for `n` when it is known at once; otherwise opens a visit of `n` on `path`.
    bool startSilent(const Node& n, std::vector<SilentVisit>& path) {
        if (n.type != Type::Record) return false;
        auto known = silent_.find(&n);
        if (known != silent_.end()) return known->second;
        silent_[&n] = false;  // a record that contains itself has no finite value: never silent
        path.push_back(SilentVisit{&n, 0, true});
        return false;
    }

    void consumeSilent(const Node& schema) {
        const Node& n = schema.resolve();
        take(Tok::BeginObject, "object for a record");
        for (const schema::Field& field : n.fields) {
            takeField(n, field);
            consumeSilent(*field.type);
        }
        if (peek().kind != Tok::EndObject)
            throw Exception("Incorrect field: " + n.fullName + " has no more fields, found " +
                            describe(peek()));
        next();
    }

    void skipSilentFields(Frame& f) {
        while (f.index < f.node->fields.size() && silent(*f.node->fields[f.index].type)) {
            const schema::Field& field = f.node->fields[f.index++];
            takeField(*f.node, field);
            consumeSilent(*field.type);
        }
    }

    void takeField(const Node& record, const schema::Field& field) {
        const Token& t = peek();
        if (t.kind != Tok::Key || t.text != field.name)
            throw Exception("Incorrect field: expected \"" + field.name + "\" of " + record.fullName +
                            ", found " + describe(t));
        next();
    }

    void skipValue() {
        size_t depth = 0;
        do {
            const Tok kind = peek().kind;
            next();
            if (kind == Tok::BeginObject || kind == Tok::BeginArray) ++depth;
            if (kind == Tok::EndObject || kind == Tok::EndArray) --depth;
        } while (depth > 0);
    }

    // The null branch is written as a plain null, never as {"null": null}: in braces no branch has that name.
    static size_t branchIndex(const Node& node, const std::string& name, bool braced) {
        const auto found = node.branchIndex.find(name);
        if (found == node.branchIndex.end() || (braced && name == "null"))
            throw Exception("Unknown union branch \"" + excerpt(name) + "\"");
        return found->second;
    }

    int64_t integer(const char* type, int64_t min, int64_t max) {
        const Token& t = peek();
        int64_t v = 0;
        if (t.kind == Tok::Integer) {
            v = t.integer;
        } else if (t.kind == Tok::Unsigned) {
            if (t.unsignedValue > static_cast<uint64_t>(max)) outOfRange(type, t);
            v = static_cast<int64_t>(t.unsignedValue);
        } else if (t.kind == Tok::Float && t.text.find_first_of(".eE") == std::string::npos) {
            outOfRange(type, t);  // an integer too long for 64 bits
        } else {
            mismatch(type);
        }
        if (v < min || v > max) outOfRange(type, t);
        next();
        return v;
    }

    [[noreturn]] static void outOfRange(const char* type, const Token& t) {
        throw Exception(std::string("Value out of range for ") + type + ": " + excerpt(t.text));
    }

    double number(const char* type) {
        const Token& t = peek();
        double v = 0;
        if (t.kind == Tok::Integer) {
            v = static_cast<double>(t.integer);
        } else if (t.kind == Tok::Unsigned) {
            v = static_cast<double>(t.unsignedValue);
        } else if (t.kind == Tok::Float) {
            v = t.number;
        } else {
            mismatch(type);
        }
        next();
        return v;
    }

    // Bytes and fixed travel as strings whose code points 0 to 255 are the byte values.
    static std::vector<uint8_t> codePoints(const std::string& utf8, const char* type) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x80) {
                out.push_back(c);
            } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
                out.push_back(
                    static_cast<uint8_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
            } else {
                throw Exception(std::string("Character above U+00FF in a ") + type + " value");
            }
        }
        return out;
    }

    ValidSchema schema_;
    std::unique_ptr<JsonReader> reader_;
    std::vector<Frame> stack_;
    std::map<const Node*, bool> silent_;
};

}  // namespace

DecoderPtr jsonDecoder(const ValidSchema& schema) { return std::make_shared<JsonDecoder>(schema); }

}  // namespace avro
