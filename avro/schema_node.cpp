/*
 * Names schema types and follows references between schema nodes. branchName() goes through
 * resolve() first, so a named type gets the same branch name at its definition and at later uses.
 */
#include "avro/schema_node.h"

#include "avro/exception.h"

namespace avro {

const char* typeName(Type type) {
    switch (type) {
        case Type::Null:
            return "null";
        case Type::Boolean:
            return "boolean";
        case Type::Int:
            return "int";
        case Type::Long:
            return "long";
        case Type::Float:
            return "float";
        case Type::Double:
            return "double";
        case Type::Bytes:
            return "bytes";
        case Type::String:
            return "string";
        case Type::Record:
            return "record";
        case Type::Enum:
            return "enum";
        case Type::Array:
            return "array";
        case Type::Map:
            return "map";
        case Type::Union:
            return "union";
        case Type::Fixed:
            return "fixed";
        case Type::Reference:
            return "reference";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

namespace schema {

const Node& Node::resolve() const {
    if (type != Type::Reference) return *this;
    // target is weak, so lock() yields null once the schema tree is gone. The returned reference
    // outlives the local pointer because the tree still owns the definition.
    NodePtr definition = target.lock();
    if (!definition) throw Exception("Reference to " + fullName + " outlived its schema");
    return *definition;
}

std::string Node::branchName() const {
    const Node& n = resolve();
    // A record a.B gives "a.B", while an array gives plain "array".
    if (n.type == Type::Record || n.type == Type::Enum || n.type == Type::Fixed) return n.fullName;
    return typeName(n.type);
}

}  // namespace schema
}  // namespace avro
