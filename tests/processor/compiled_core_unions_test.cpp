#include <gtest/gtest.h>

#include <string>

#include "avro/exception.h"
#include "src/hw/src/json/headers/CompiledCoreInfo.h"

// Asking a union for the branch it does not hold is an error, not a default value.
TEST(CompiledCoreUnions, BranchAccess) {
    _CompiledCoreInfo_avsc_Union__1__ bootloader;
    EXPECT_TRUE(bootloader.is_null());
    EXPECT_EQ(bootloader.idx(), 0u);
    EXPECT_THROW(bootloader.get_BinaryInfo(), avro::Exception);
    try {
        bootloader.get_BinaryInfo();
    } catch (const avro::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid type for union");
    }
    BinaryInfo program{};
    program.program_file = "boot.elf";
    bootloader.set_BinaryInfo(program);
    EXPECT_EQ(bootloader.idx(), 1u);
    EXPECT_EQ(bootloader.get_BinaryInfo().program_file, "boot.elf");
    bootloader.set_null();
    EXPECT_THROW(bootloader.get_BinaryInfo(), avro::Exception);

    _CompiledCoreInfo_avsc_Union__0__ text;
    EXPECT_TRUE(text.is_null());
    EXPECT_THROW(text.get_string(), avro::Exception);
    text.set_string("note");
    EXPECT_EQ(text.idx(), 1u);
    EXPECT_EQ(text.get_string(), "note");
    // A copy holds its own value.
    _CompiledCoreInfo_avsc_Union__0__ copy = text;
    text.set_null();
    EXPECT_EQ(copy.get_string(), "note");
    EXPECT_THROW(text.get_string(), avro::Exception);
}
