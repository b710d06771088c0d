// Every seed file of the decoder fuzz target (written by ImageMagick and by hand, one per variant)
// decodes through the chain from disk, so the corpus stays a set of valid starting points; the seeds named
// "refused_..." are hostile shapes (a size their data cannot fill) that the chain must refuse.
#include "fixtures.h"
#include <dirent.h>
#include <string>

namespace {

using CorpusTest = DecoderTest;

TEST_F(CorpusTest, EverySeedDecodes) {
    const std::string dir = std::string(DAZAR_SOURCE_DIR) + "/fuzz/corpus/image_decode";
    DIR* listing = opendir(dir.c_str());
    ASSERT_NE(listing, nullptr) << dir;
    int seeds = 0;
    while (dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = dir + "/" + entry->d_name;
        const bool refused = std::string(entry->d_name).rfind("refused_", 0) == 0;
        GraphImage image;
        EXPECT_EQ(LoadGraphImageBasic(path.c_str(), nullptr, 0, 0, &image, 0), refused ? -1 : 0) << entry->d_name;
        EXPECT_EQ(image.width > 0, !refused) << entry->d_name;
        ReleaseGraphImage(&image);
        seeds++;
    }
    closedir(listing);
    EXPECT_GE(seeds, 20);
}

}  // namespace
