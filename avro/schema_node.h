#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avro/valid_schema.h"

namespace avro {

enum class Type {
    Null,
    Boolean,
    Int,
    Long,
    Float,
    Double,
    Bytes,
    String,
    Record,
    Enum,
    Array,
    Map,
    Union,
    Fixed,
    // A use of a named type after its definition. It does not own its target, so recursive types make no
    // ownership cycle; the definition is owned where it first appears in the tree.
    Reference,
};

// The schema type name as the Avro JSON forms write it ("int", "record", ...).
const char* typeName(Type type);

namespace schema {

struct Field {
    std::string name;
    NodePtr type;
};

// One node of a compiled schema. Named types (record, enum, fixed) carry their full name.
struct Node {
    Type type = Type::Null;
    std::string fullName;
    std::vector<Field> fields;         // record
    std::vector<std::string> symbols;  // enum
    NodePtr items;                     // array items, map values
    std::vector<NodePtr> branches;     // union
    // Built with the schema, so that reading a value costs the same however many symbols or branches
    // there are: enum symbol -> its index; union branch name (branchName()) -> its index.
    std::unordered_map<std::string, size_t> symbolIndex;
    std::unordered_map<std::string, size_t> branchIndex;
    size_t fixedSize = 0;              // fixed
    std::weak_ptr<const Node> target;  // reference

    // The node itself, or the definition a reference stands for. Valid while the schema's root lives.
    const Node& resolve() const;
    // How a union branch of this type is named in the JSON encoding: the full name for named types, the type
    // name otherwise.
    std::string branchName() const;
};

}  // namespace schema
}  // namespace avro
