/*
 * Keeps written bytes in 4 KiB pages created on first write, with a flag beside each byte that
 * tells whether it was ever set; reads, lookups and the written-byte count all rest on those
 * flags.
 */
#include "tests/processor/test_memory.h"

namespace iss_test {

int TestMemory::read(uint32_t address, uint8_t* data, unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
        // Bytes ahead of the first unwritten one have already been copied into data when this
        // fails.
        if (!written(address + i)) return -1;
        data[i] = byte(address + i);
    }
    return 0;
}

int TestMemory::write(uint32_t address, const uint8_t* data, unsigned length) {
    // Unsigned wrap-around makes one comparison enough: with 0x1002 refused, a 4-byte write at
    // 0x1000 gives 2 < 4 and fails, while one at 0x1004 gives 0xFFFFFFFE and passes. A refused
    // write is neither recorded nor stored.
    if (refused_ && *refused_ - address < length) return -1;
    if (uint64_t{address} + length > size_) return -1;
    writes_.push_back(Write{address, length, std::vector<uint8_t>(data, data + length)});
    for (unsigned i = 0; i < length; ++i) {
        const uint32_t a = address + i;
        Page& page = pages_[a >> 12];
        if (!page.set[a & 0xFFF]) ++written_bytes_;
        page.set[a & 0xFFF] = true;
        page.data[a & 0xFFF] = data[i];
    }
    return 0;
}

bool TestMemory::written(uint32_t address) const {
    auto page = pages_.find(address >> 12);
    return page != pages_.end() && page->second.set[address & 0xFFF];
}

uint8_t TestMemory::byte(uint32_t address) const {
    auto page = pages_.find(address >> 12);
    if (page == pages_.end() || !page->second.set[address & 0xFFF]) return 0xEE;
    return page->second.data[address & 0xFFF];
}

std::vector<uint8_t> TestMemory::bytes(uint32_t address, size_t count) const {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) out.push_back(byte(static_cast<uint32_t>(address + i)));
    return out;
}

}  // namespace iss_test
