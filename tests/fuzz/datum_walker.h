#pragma once

#include "avro/decoder.h"
#include "avro/schema_node.h"

namespace fuzz_support {

// Reads one value of `schema` through `d` as a generic datum reader does, with the skip operations in place
// of the reads when `skip` is set. The walk is bounded (nesting and number of values) so that a schema with
// no finite value, or a binary block count of millions, ends it with avro::Exception instead of a time-out.
void walk(avro::Decoder& d, const avro::schema::Node& schema, bool skip);

}  // namespace fuzz_support
