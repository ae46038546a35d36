#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace avro {

namespace schema {
struct Node;
}
using NodePtr = std::shared_ptr<const schema::Node>;

// A compiled schema: the root node of a tree whose named-type references are resolved.
class ValidSchema {
public:
    ValidSchema() = default;
    explicit ValidSchema(NodePtr root) : root_(std::move(root)) {}
    const NodePtr& root() const { return root_; }
    // Canonical JSON of the schema (used in diagnostics and tests).
    std::string toJson() const;

private:
    NodePtr root_;
};

// Throws Exception("Input stream is not good") when `is` is not good, and Exception with a description for
// any JSON or schema error.
void compileJsonSchema(std::istream& is, ValidSchema& schema);
ValidSchema compileJsonSchemaFromString(const std::string& json);

}  // namespace avro
