#include "avro/valid_schema.h"

#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "avro/exception.h"
#include "avro/json_reader.h"
#include "avro/schema_node.h"
#include "avro/stream.h"

namespace avro {

namespace {

using Json = nlohmann::json;
using schema::Node;

// Deeper schemas are refused rather than risking the stack on a hostile file.
constexpr int kMaxSchemaDepth = 256;
// Shared by the reader's limit on JSON nesting and compile()'s limit on schema nesting, so both
// report the same message.
constexpr const char* kTooDeep = "Schema is nested too deeply";

// The DOM of a schema text, built without recursion; the reader refuses any value nested deeper than
// kMaxJsonDepth, so nothing that walks the DOM later can be led deeper.
Json parseSchema(std::string text) {
    JsonReader reader(std::move(text), "Invalid schema JSON", kTooDeep);
    Json root;
    // The pointers stay valid because only the innermost container grows: a parent array gets its
    // next element, which may move its storage, only after the child has been popped.
    std::vector<Json*> open;  // containers being filled, innermost last
    Json* member = nullptr;   // the place the latest key named
    do {
        Token t = reader.take();
        if (t.kind == Tok::EndObject || t.kind == Tok::EndArray) {
            // In a do-while, continue goes to the test of reader.done(), so the token that closes
            // the root can also end the loop.
            open.pop_back();
            continue;
        }
        if (t.kind == Tok::Key) {
            // operator[] creates the entry as null, and the value that follows fills it. For {"a":
            // 1, "a": [2]} the second key yields the same slot, which ends up holding [2].
            member = &(*open.back())[t.text];  // a later duplicate replaces the earlier value
            continue;
        }
        Json* place = &root;
        if (!open.empty() && open.back()->is_array()) {
            // A null goes in first so that the element is built where it will stay; its address
            // can then be pushed on `open` if it turns out to be a container.
            open.back()->push_back(nullptr);
            place = &open.back()->back();
        } else if (!open.empty()) {
            place = member;
        }
        switch (t.kind) {
            case Tok::BeginObject:
                *place = Json::object();
                open.push_back(place);
                break;
            case Tok::BeginArray:
                *place = Json::array();
                open.push_back(place);
                break;
            case Tok::String:
                *place = std::move(t.text);
                break;
            // Integer and Unsigned are stored as the token gives them, because compileFixed later
            // accepts a size by its stored kind.
            case Tok::Integer:
                *place = t.integer;
                break;
            case Tok::Unsigned:
                *place = t.unsignedValue;
                break;
            case Tok::Float:
                *place = t.number;
                break;
            case Tok::Bool:
                *place = t.boolean;
                break;
            default:
                *place = nullptr;
                break;
        }
    } while (!reader.done());
    reader.expectEnd();
    return root;
}

// Appends the compact JSON text of `j` (as dump() writes it) until `out` holds more than kMaxExcerpt bytes.
// Every level writes a byte before it goes down one, so the budget also bounds the recursion.
void appendExcerpt(const Json& j, std::string& out) {
    // The budget is tested before a value is written, not after, so `out` can end up longer than
    // the limit by the last piece and the closing brackets; excerptOf shortens the result once
    // more. For nested arrays such as [[[ each level adds one '[', so the descent stops soon after
    // kMaxExcerpt levels.
    if (out.size() > kMaxExcerpt) return;
    if (j.is_string()) {
        // The string is shortened before it is quoted and escaped, so a very long one is never
        // dumped whole.
        out += Json(excerpt(j.get_ref<const std::string&>())).dump();
    } else if (j.is_object()) {
        out += '{';
        for (auto it = j.begin(); it != j.end() && out.size() <= kMaxExcerpt; ++it) {
            if (it != j.begin()) out += ',';
            out += Json(excerpt(it.key())).dump() + ':';
            appendExcerpt(it.value(), out);
        }
        out += '}';
    } else if (j.is_array()) {
        out += '[';
        for (auto it = j.begin(); it != j.end() && out.size() <= kMaxExcerpt; ++it) {
            if (it != j.begin()) out += ',';
            appendExcerpt(*it, out);
        }
        out += ']';
    } else {
        out += j.dump();
    }
}

// A schema value as an error message quotes it: its JSON text when short, otherwise the start of it.
std::string excerptOf(const Json& j) {
    std::string out;
    appendExcerpt(j, out);
    return excerpt(out);
}

// `type` may be null when the caller only asks whether the name is taken; when the name is not
// primitive, `*type` is left untouched.
bool isPrimitive(const std::string& name, Type* type) {
    static const std::map<std::string, Type> primitives = {
        {"null", Type::Null},   {"boolean", Type::Boolean}, {"int", Type::Int},     {"long", Type::Long},
        {"float", Type::Float}, {"double", Type::Double},   {"bytes", Type::Bytes}, {"string", Type::String},
    };
    auto it = primitives.find(name);
    if (it == primitives.end()) return false;
    if (type) *type = it->second;
    return true;
}

// ASCII ranges are spelled out, so the answer does not depend on the locale. A digit may not come
// first: "a1" passes and "1a" does not.
bool isValidSimpleName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// A full name is dot-separated simple names.
bool isValidFullName(const std::string& name) {
    // For "a.b" the parts checked are "a" and then "b". In "a..b" and "a." one part is empty and
    // is refused; for the latter `start` equals the size, which substr allows.
    size_t start = 0;
    while (true) {
        const size_t dot = name.find('.', start);
        if (!isValidSimpleName(
                name.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

class SchemaCompiler {
public:
    // The JSON kind selects the form: a string names a type, an array is a union, an object is a
    // definition or a wrapper. The root has depth 0 and {"type": {"type": "int"}} reaches depth 1;
    // depth 256 is still accepted.
    NodePtr compile(const Json& j, const std::string& ns, int depth) {
        if (depth > kMaxSchemaDepth) throw Exception(kTooDeep);
        if (j.is_string()) return compileName(j.get<std::string>(), ns);
        if (j.is_array()) return compileUnion(j, ns, depth);
        if (j.is_object()) return compileObject(j, ns, depth);
        throw Exception("Invalid schema: " + excerptOf(j));
    }

private:
    // Primitive names are tried first and so never reach the lookup. Any other name gets a new
    // Reference node carrying the definition's full name, so a type written relative to its
    // namespace is still printed in full.
    NodePtr compileName(const std::string& name, const std::string& ns) {
        Type primitive;
        if (isPrimitive(name, &primitive)) {
            auto node = std::make_shared<Node>();
            node->type = primitive;
            return node;
        }
        // Inside a record's own body this finds the record while its fields are still being added,
        // so only what declareNamed has set may be relied on here.
        NodePtr definition = lookup(name, ns);
        if (!definition) throw Exception("Unknown type: " + excerpt(name));
        auto node = std::make_shared<Node>();
        node->type = Type::Reference;
        node->fullName = definition->fullName;
        node->target = definition;
        return node;
    }

    // A name without a dot is relative to the enclosing namespace; the null namespace is tried last, as its
    // types have no dotted name to be reached by from inside a namespace.
    NodePtr lookup(const std::string& name, const std::string& ns) const {
        if (name.find('.') == std::string::npos && !ns.empty()) {
            auto it = named_.find(ns + "." + name);
            if (it != named_.end()) return it->second;
        }
        auto it = named_.find(name);
        return it == named_.end() ? nullptr : it->second;
    }

    NodePtr compileUnion(const Json& j, const std::string& ns, int depth) {
        auto node = std::make_shared<Node>();
        node->type = Type::Union;
        for (const Json& branch : j) {
            NodePtr b = compile(branch, ns, depth + 1);
            const Node& resolved = b->resolve();
            if (resolved.type == Type::Union)
                throw Exception("Union may not immediately contain another union");
            if (!node->branchIndex.emplace(b->branchName(), node->branches.size()).second)
                throw Exception("Duplicate type in union: " + excerpt(b->branchName()));
            node->branches.push_back(std::move(b));
        }
        return node;
    }

    // Returns a reference into `j`, not a copy, so the DOM must outlive its use. `context` opens
    // the error message.
    static const Json& member(const Json& j, const char* key, const std::string& context) {
        auto it = j.find(key);
        if (it == j.end()) throw Exception(context + " has no \"" + key + "\"");
        return *it;
    }

    NodePtr compileObject(const Json& j, const std::string& ns, int depth) {
        const Json& typeValue = member(j, "type", "Schema object " + excerptOf(j));
        // A nested schema under "type" stands for the whole object; the object's other attributes
        // are not looked at.
        if (!typeValue.is_string()) return compile(typeValue, ns, depth + 1);
        const std::string type = typeValue.get<std::string>();
        Type primitive;
        // Further attributes are dropped here: {"type": "int", "logicalType": "date"} compiles to
        // a plain int.
        if (isPrimitive(type, &primitive)) return compileName(type, ns);
        if (type == "array" || type == "map") {
            auto node = std::make_shared<Node>();
            // Both containers keep their element schema in `items`; for a map that is the schema
            // of its values.
            node->type = type == "array" ? Type::Array : Type::Map;
            node->items = compile(member(j, type == "array" ? "items" : "values", type), ns, depth + 1);
            return node;
        }
        if (type == "record") return compileRecord(j, ns, depth);
        if (type == "enum") return compileEnum(j, ns);
        if (type == "fixed") return compileFixed(j, ns);
        // Any other string is taken as the name of a type declared earlier, so a misspelt keyword
        // is reported as an unknown type.
        return compileName(type, ns);
    }

    // Registers a named type before its body is compiled, so the body may refer to it. Returns the
    // namespace that encloses the type's own children.
    std::shared_ptr<Node> declareNamed(const Json& j, Type type, const std::string& ns,
                                       std::string* childNs) {
        const Json& nameValue = member(j, "name", std::string(typeName(type)));
        if (!nameValue.is_string())
            throw Exception("Name of a " + std::string(typeName(type)) + " is not a string");
        const std::string name = nameValue.get<std::string>();
        std::string space = ns;
        std::string fullName;
        // A dotted name carries its own namespace and overrides both the attribute and the
        // enclosing one: "a.b.C" gives the namespace "a.b". For a plain "C", the attribute "x"
        // gives "x.C", an empty attribute gives "C" in the null namespace, and without one the
        // enclosing namespace applies.
        if (name.find('.') != std::string::npos) {
            fullName = name;
            space = name.substr(0, name.rfind('.'));
        } else {
            auto it = j.find("namespace");
            if (it != j.end() && !it->is_null()) {
                if (!it->is_string()) throw Exception("Namespace of " + excerpt(name) + " is not a string");
                space = it->get<std::string>();
            }
            fullName = space.empty() ? name : space + "." + name;
        }
        // Checking the joined name validates the namespace too, wherever it came from.
        if (!isValidFullName(fullName)) throw Exception("Invalid name: " + excerpt(fullName));
        // Without a dot, rfind returns npos, and npos + 1 wraps to 0, so the whole name is taken.
        // "x.int" is refused as well as "int", because compileName would always read a plain "int"
        // as the primitive.
        const std::string simple = fullName.substr(fullName.rfind('.') + 1);
        if (isPrimitive(simple, nullptr))
            throw Exception("Cannot redefine primitive type: " + excerpt(fullName));
        if (named_.count(fullName)) throw Exception("Duplicate name: " + excerpt(fullName));
        auto node = std::make_shared<Node>();
        node->type = type;
        node->fullName = fullName;
        // The map holds a pointer to const while the caller gets a mutable one to the same node,
        // so what the caller fills in later shows through every reference already made.
        named_[fullName] = node;
        *childNs = space;
        return node;
    }

    NodePtr compileRecord(const Json& j, const std::string& ns, int depth) {
        std::string childNs;
        std::shared_ptr<Node> node = declareNamed(j, Type::Record, ns, &childNs);
        const Json& fields = member(j, "fields", "Record " + node->fullName);
        if (!fields.is_array()) throw Exception("Fields of record " + node->fullName + " are not an array");
        std::set<std::string> names;
        for (const Json& f : fields) {
            if (!f.is_object()) throw Exception("Field of record " + node->fullName + " is not an object");
            const Json& fieldName = member(f, "name", "Field of record " + node->fullName);
            if (!fieldName.is_string() || !isValidSimpleName(fieldName.get<std::string>()))
                throw Exception("Invalid field name in record " + node->fullName + ": " +
                                excerptOf(fieldName));
            const std::string name = fieldName.get<std::string>();
            if (!names.insert(name).second)
                throw Exception("Duplicate field " + excerpt(name) + " in record " + node->fullName);
            schema::Field field;
            field.name = name;
            // Children resolve names in the record's namespace, not the one around it: in record
            // "a.R" nested in namespace "b", the type "S" is sought as "a.S" and then "S", never
            // as "b.S".
            field.type = compile(member(f, "type", "Field " + name), childNs, depth + 1);
            node->fields.push_back(std::move(field));
        }
        return node;
    }

    NodePtr compileEnum(const Json& j, const std::string& ns) {
        std::string childNs;
        std::shared_ptr<Node> node = declareNamed(j, Type::Enum, ns, &childNs);
        const Json& symbols = member(j, "symbols", "Enum " + node->fullName);
        if (!symbols.is_array()) throw Exception("Symbols of enum " + node->fullName + " are not an array");
        for (const Json& s : symbols) {
            if (!s.is_string() || !isValidSimpleName(s.get<std::string>()))
                throw Exception("Invalid symbol in enum " + node->fullName + ": " + excerptOf(s));
            if (!node->symbolIndex.emplace(s.get<std::string>(), node->symbols.size()).second)
                throw Exception("Duplicate symbol " + excerpt(s.get<std::string>()) + " in enum " +
                                node->fullName);
            node->symbols.push_back(s.get<std::string>());
        }
        return node;
    }

    NodePtr compileFixed(const Json& j, const std::string& ns) {
        std::string childNs;
        std::shared_ptr<Node> node = declareNamed(j, Type::Fixed, ns, &childNs);
        const Json& size = member(j, "size", "Fixed " + node->fullName);
        // Only a number stored as unsigned passes, so a negative number, a floating-point value or
        // a string is refused before the conversion to size_t.
        if (!size.is_number_unsigned())
            throw Exception("Size of fixed " + node->fullName + " is not a count");
        node->fixedSize = size.get<size_t>();
        return node;
    }

    std::map<std::string, NodePtr> named_;
};

// ordered_json prints keys in the order they are assigned, so the order of the assignments below
// is part of the output. Names are written in full and no namespace attribute is produced.
nlohmann::ordered_json toCanonical(const Node& n) {
    nlohmann::ordered_json j;
    switch (n.type) {
        case Type::Reference:
            return n.fullName;
        case Type::Record: {
            j["name"] = n.fullName;
            j["type"] = "record";
            nlohmann::ordered_json fields = nlohmann::ordered_json::array();
            for (const schema::Field& f : n.fields) {
                nlohmann::ordered_json field;
                field["name"] = f.name;
                field["type"] = toCanonical(*f.type);
                fields.push_back(std::move(field));
            }
            j["fields"] = std::move(fields);
            return j;
        }
        case Type::Enum:
            j["name"] = n.fullName;
            j["type"] = "enum";
            j["symbols"] = n.symbols;
            return j;
        case Type::Fixed:
            j["name"] = n.fullName;
            j["type"] = "fixed";
            j["size"] = n.fixedSize;
            return j;
        case Type::Array:
            j["type"] = "array";
            j["items"] = toCanonical(*n.items);
            return j;
        case Type::Map:
            j["type"] = "map";
            j["values"] = toCanonical(*n.items);
            return j;
        case Type::Union:
            // Made an array explicitly, since a union without branches would otherwise print as
            // null instead of [].
            j = nlohmann::ordered_json::array();
            for (const NodePtr& b : n.branches) j.push_back(toCanonical(*b));
            return j;
        default:
            return typeName(n.type);
    }
}

}  // namespace

std::string ValidSchema::toJson() const {
    // A default-constructed schema prints as a bare null, whereas the Avro null type prints as a
    // quoted string.
    if (!root_) return "null";
    return toCanonical(*root_).dump();
}

void compileJsonSchema(std::istream& is, ValidSchema& schema) {
    if (!is.good()) throw Exception("Input stream is not good");
    InputStreamPtr in = istreamInputStream(is, 65536);
    const Json j = parseSchema(readJsonText(*in, "Schema JSON"));
    try {
        SchemaCompiler compiler;
        // The assignment happens only after compile() has returned, so on an error the caller's
        // schema keeps its former value. Compilation starts in the null namespace.
        schema = ValidSchema(compiler.compile(j, "", 0));
    } catch (const nlohmann::json::exception& e) {
        throw Exception(std::string("Invalid schema: ") + e.what());
    }
}

ValidSchema compileJsonSchemaFromString(const std::string& json) {
    std::istringstream is(json);
    ValidSchema schema;
    compileJsonSchema(is, schema);
    return schema;
}

}  // namespace avro
