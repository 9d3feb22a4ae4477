#include <gtest/gtest.h>

#include "base/text.h"

namespace velmora {
namespace {

TEST(SplitSkipEmpty, DropsEmptyPieces) {
    EXPECT_EQ(SplitSkipEmpty("Off;On;;Auto", ';'),
              (std::vector<std::string>{"Off", "On", "Auto"}));
    EXPECT_EQ(SplitSkipEmpty(";a;", ';'), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(SplitSkipEmpty("", ';').empty());
}

TEST(LeadingNumbers, ReadLikeTheCLibrary) {
    struct Case {
        const char* text;
        long long asInt;
        double asDouble;
    };
    const Case cases[] = {
        {"12.5x", 12, 12.5}, {"-7", -7, -7.0}, {"abc", 0, 0.0},
        {"", 0, 0.0},        {" 42", 42, 42.0}, {"0x10", 0, 0.0},
        {"inf", 0, 0.0},     {".5", 0, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingInt(c.text), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(LeadingDouble(c.text), c.asDouble) << c.text;
    }
    EXPECT_EQ(LeadingInt("99999999999999999999999"), LLONG_MAX);
}

}  // namespace
}  // namespace velmora
