// The shader pack: a packed archive holding one block-compressed file of code-size records and code.
// Damaged packs are refused whole; a sound one gives every present variant its own code.
#include "engine/file/archive_writer.h"
#include "tests/gl_device/d3d_fixture.h"

namespace {
const size_t kRecordBytes = (16384 + 6912) * 12;

std::vector<uint8_t> Pack(const std::vector<uint8_t>& file, const char* name = "ZaRerazoViri.bin") {
    std::vector<ArchiveWriterEntry> entries(1);
    entries[0].path = name;
    entries[0].data = BlockCompress(file.data(), file.size());
    ArchiveWriteOptions options;
    options.compress = ARCHIVE_STORE;
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_EQ(WriteArchiveImage(entries, options, &image, &error), 0) << error;
    return BlockCompress(image.data(), image.size());
}

void SetSize(std::vector<uint8_t>& file, bool vertex, int entry, uint16_t size) {
    size_t at = (vertex ? 0 : 16384 * 12) + (size_t)entry * 2;
    file[at] = (uint8_t)size;
    file[at + 1] = (uint8_t)(size >> 8);
}

// Records naming three variants, then their code in record order.
std::vector<uint8_t> SoundFile() {
    std::vector<uint8_t> file(kRecordBytes, 0);
    SetSize(file, true, 2, 3);        // record 0, slot 2
    SetSize(file, true, 32774, 4);    // the base vertex variant
    SetSize(file, false, 2454, 5);    // the base pixel variant
    for (const char* code : {"aaa", "vvvv", "ppppp"}) file.insert(file.end(), code, code + strlen(code));
    return file;
}

std::string Code(bool vertex, int entry) {
    uint32_t size = 0;
    const char* code = GetShaderPackCode(vertex ? 1 : 0, entry, &size);
    return code ? std::string(code, size) : std::string("(absent)");
}
}  // namespace

TEST(ShaderPack, SoundPackGivesEachVariantItsCode) {
    std::vector<uint8_t> blob = Pack(SoundFile());
    ASSERT_EQ(LoadShaderPack(blob.data(), (uint32_t)blob.size()), 1);
    EXPECT_EQ(Code(true, 2), "aaa");
    EXPECT_EQ(Code(true, 32774), "vvvv");
    EXPECT_EQ(Code(false, 2454), "ppppp");
    EXPECT_EQ(Code(true, 3), "(absent)");
    EXPECT_EQ(Code(false, 6912 * 6), "(absent)");   // past the last entry
    ReleaseShaderPack();
}

TEST(ShaderPack, DamagedPacksAreRefused) {
    std::vector<uint8_t> sound = Pack(SoundFile());
    std::vector<uint8_t> runsPast = SoundFile();
    SetSize(runsPast, false, 2454, 6);   // one byte more than the file holds
    std::vector<uint8_t> shortFile(kRecordBytes - 2, 0);
    std::vector<uint8_t> truncated(sound.begin(), sound.begin() + (long)sound.size() / 2);
    std::vector<uint8_t> garbage(64, 0x5A);
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"cut in half", truncated},
        {"no shader file in the archive", Pack(SoundFile(), "Other.bin")},
        {"file shorter than its records", Pack(shortFile)},
        {"code sizes running past the file's end", Pack(runsPast)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadShaderPack(c.blob.empty() ? nullptr : c.blob.data(), (uint32_t)c.blob.size()), 0);
        EXPECT_EQ(GetShaderPackCode(1, 32774, nullptr), nullptr);
        ReleaseShaderPack();
    }
}

// The program's own pack holds a base pair that compiles on the device.
TEST_F(D3DScene, BuiltInPackMakesShadersUsable) {
    ASSERT_EQ(SetupShaders(), 0);
    EXPECT_EQ(AreShadersUsable(), 1);
    uint32_t size = 0;
    const char* code = GetShaderPackCode(1, 32774, &size);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(std::string(code, 12), "#version 330");
}
