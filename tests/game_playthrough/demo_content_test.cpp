// The runs on the demo content skip where it was not made, but in CI its absence fails them.
#include "tests/common/demo_content.h"
#include <gtest/gtest-spi.h>
#include <string>

namespace {

void RequireMissingContent() { REQUIRE_DEMO_CONTENT("/nonexistent/demo/packed/img.vrk"); }

TEST(DemoContent, AMissingContentFailsInCiAndSkipsElsewhere) {
    const char* was = getenv("CI");
    const std::string saved = was ? was : "";
    setenv("CI", "true", 1);
    EXPECT_FATAL_FAILURE(RequireMissingContent(), "no demo content");
    unsetenv("CI");
    EXPECT_FALSE(InContinuousIntegration());
    if (was) setenv("CI", saved.c_str(), 1);
}

}  // namespace
