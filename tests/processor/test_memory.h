#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "cpp/IDebuggable.h"

namespace iss_test {

// A sparse memory (4 GiB unless given a size) that records every write call. It refuses writes past its
// end, and it can refuse writes that touch one address.
class TestMemory : public IDebuggable {
public:
    explicit TestMemory(uint64_t size = uint64_t{1} << 32) : size_(size) {}

    struct Write {
        uint32_t address;
        unsigned length;
        std::vector<uint8_t> bytes;
        bool operator==(const Write& other) const {
            return address == other.address && length == other.length && bytes == other.bytes;
        }
    };

    int read(uint32_t address, uint8_t* data, unsigned length) override;
    uint64_t size() const override { return size_; }
    int write(uint32_t address, const uint8_t* data, unsigned length) override;

    // Writes whose bytes cover `address` return -1 (and store nothing).
    void refuse_at(uint32_t address) { refused_ = address; }

    const std::vector<Write>& writes() const { return writes_; }
    bool written(uint32_t address) const;
    // Byte at `address`; 0xEE marks a byte never written.
    uint8_t byte(uint32_t address) const;
    std::vector<uint8_t> bytes(uint32_t address, size_t count) const;
    size_t written_count() const { return written_bytes_; }

private:
    struct Page {
        std::array<uint8_t, 4096> data{};
        std::array<bool, 4096> set{};
    };
    uint64_t size_;
    std::map<uint32_t, Page> pages_;
    std::vector<Write> writes_;
    std::optional<uint32_t> refused_;
    size_t written_bytes_ = 0;
};

}  // namespace iss_test
