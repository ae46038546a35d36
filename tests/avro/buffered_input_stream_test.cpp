#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "avro/exception.h"
#include "avro/stream.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kContent = "0123456789";

// The file and the istream stream lend chunks of one buffer the same way, whatever fills it.
struct Source {
    const char* name;
    std::function<avro::InputStreamPtr(size_t bufferSize)> open;
};

class BufferedInputStreams : public ::testing::Test {
protected:
    BufferedInputStreams() : in_(kContent) { dir_.write("data", kContent); }

    std::vector<Source> sources() {
        return {
            {"file", [this](size_t size) { return avro::fileInputStream(dir_.file("data").c_str(), size); }},
            {"istream",
             [this](size_t size) {
                 in_.clear();
                 in_.seekg(0);
                 return avro::istreamInputStream(in_, size);
             }},
        };
    }

    test_support::TempDir dir_;
    std::istringstream in_;
};

std::string chunk(avro::InputStream& in) {
    const uint8_t* data = nullptr;
    size_t len = 0;
    if (!in.next(&data, &len)) return "";
    return std::string(reinterpret_cast<const char*>(data), len);
}

TEST_F(BufferedInputStreams, ChunksBackupSkipAndCount) {
    for (const Source& source : sources()) {
        SCOPED_TRACE(source.name);
        avro::InputStreamPtr in = source.open(4);
        EXPECT_EQ(chunk(*in), "0123");
        EXPECT_THROW(in->backup(5), avro::Exception);
        in->backup(3);  // the unused tail comes again, from the same buffer
        EXPECT_EQ(in->byteCount(), 1u);
        EXPECT_EQ(chunk(*in), "123");
        // Only the latest chunk can be given back, not the bytes consumed before it.
        EXPECT_THROW(in->backup(4), avro::Exception);
        EXPECT_EQ(in->byteCount(), 4u);
        in->skip(5);  // across a refill
        EXPECT_EQ(in->byteCount(), 9u);
        EXPECT_EQ(chunk(*in), "9");
        EXPECT_EQ(chunk(*in), "");
        in->skip(3);  // past the end stops there
        EXPECT_EQ(in->byteCount(), 10u);
    }
}

// A buffer size of 0 still yields the whole content, a byte at a time.
TEST_F(BufferedInputStreams, ZeroBufferSizeReadsByteWise) {
    for (const Source& source : sources()) {
        SCOPED_TRACE(source.name);
        avro::InputStreamPtr in = source.open(0);
        std::string all;
        for (std::string c = chunk(*in); !c.empty(); c = chunk(*in)) {
            EXPECT_EQ(c.size(), 1u);
            all += c;
        }
        EXPECT_EQ(all, kContent);
        EXPECT_EQ(in->byteCount(), kContent.size());
    }
}

}  // namespace
