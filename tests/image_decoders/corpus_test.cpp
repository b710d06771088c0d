// Every seed file of the decoder fuzz target (written by ImageMagick and by hand, one per variant)
// decodes through the chain from disk, so the corpus stays a set of valid starting points; the seeds named
// "refused_..." are hostile shapes (a size their data cannot fill, JPEGs of thousands of copies of one
// scan, PNG chunks claiming 2 GB, pictures of zeros or repeated runs that pack into a few KB) that the
// chain must refuse. None of them (a few KB to about 260 KB each) costs more than 2 s or 200 MB.
#include "fixtures.h"
#include <dirent.h>
#include <string>

namespace {

using CorpusTest = DecoderTest;

const std::string kSeeds = std::string(DAZAR_SOURCE_DIR) + "/fuzz/corpus/image_decode";

std::vector<std::string> SeedNames() {
    std::vector<std::string> names;
    if (DIR* listing = opendir(kSeeds.c_str())) {
        while (dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(listing);
    }
    return names;
}

bool Refused(const std::string& name) { return name.rfind("refused_", 0) == 0; }

TEST_F(CorpusTest, EverySeedDecodes) {
    const std::vector<std::string> names = SeedNames();
    for (const std::string& name : names) {
        const std::string path = kSeeds + "/" + name;
        GraphImage image;
        EXPECT_EQ(LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &image, 0), Refused(name) ? -1 : 0) << name;
        EXPECT_EQ(image.width > 0, !Refused(name)) << name;
        ReleaseGraphImage(&image);
    }
    EXPECT_GE(names.size(), 20u);
}

TEST_F(CorpusTest, EverySeedLoadsOrIsRefusedWithinTwoSecondsAnd200MB) {
    for (const std::string& name : SeedNames()) {
        const LoadCost cost = LoadInChild(kSeeds + "/" + name);
        EXPECT_EQ(cost.result, Refused(name) ? -1 : 0) << name;
        EXPECT_LT(cost.seconds, 2.0) << name;
        EXPECT_GE(cost.growthKb, 0) << name;
        EXPECT_LT(cost.growthKb, 200 * 1024) << name;
    }
}

}  // namespace
