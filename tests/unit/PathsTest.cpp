#include "Paths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(JoinPath, JoinsWithOneBackslashAndRefusesWhatDoesNotFit)
{
    char buffer[kPathSize];
    ASSERT_TRUE(joinPath(buffer, sizeof(buffer), "c:\\Program Files", "TALWICK"));
    EXPECT_STREQ("c:\\Program Files\\TALWICK", buffer);
    ASSERT_TRUE(joinPath3(buffer, sizeof(buffer), "d:", "BRAXTOLE", "braxtole.exe"));
    EXPECT_STREQ("d:\\BRAXTOLE\\braxtole.exe", buffer);

    // 259 characters fit; 260 are refused and leave an empty text, never a cut one.
    std::string folder(257, 'a');
    ASSERT_TRUE(joinPath(buffer, sizeof(buffer), folder.c_str(), "b"));
    EXPECT_EQ(259u, strlen(buffer));
    EXPECT_FALSE(joinPath(buffer, sizeof(buffer), folder.c_str(), "bc"));
    EXPECT_STREQ("", buffer);
}

TEST(LastBackslash, StepsOverTrailBytesThatLookLikeBackslashes)
{
    struct {
        const char* text;
        int expected; // offset of the last backslash, -1 for none
    } cases[] = {
        {"C:\\ソフト\\表\\update.exe", 12},    // "ソ" and "表" end in 0x5C
        {"C:\\ソ", 2},
        {"表", -1},
        {"E:\\update.exe", 2},
        {"", -1},
        {"a\\b\\", 3},
    };
    for (auto& c : cases) {
        std::string text = c.text;
        char* found = lastBackslash(&text[0]);
        int offset = found ? static_cast<int>(found - &text[0]) : -1;
        EXPECT_EQ(c.expected, offset) << toUtf8(c.text);
    }
}

TEST(FormatText, CutsALongMessageAtACharacterBoundary)
{
    char buffer[8];
    // "あいうえ" is 8 bytes; only three whole characters and the zero fit.
    const std::string threeOfFour = "あいう";
    formatText(buffer, sizeof(buffer), "%s", "あいうえ");
    EXPECT_EQ(toUtf8(threeOfFour), toUtf8(buffer));
    formatText(buffer, sizeof(buffer), "a%s", "あいうえ");
    EXPECT_EQ(toUtf8("a" + threeOfFour), toUtf8(buffer));
    formatText(buffer, sizeof(buffer), "%d:%02d", 1, 5);
    EXPECT_STREQ("1:05", buffer);
}
