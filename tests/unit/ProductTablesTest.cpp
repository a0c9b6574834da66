#include "ProductTables.h"
#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

template <size_t N>
static size_t countNames(const char* const (&list)[N])
{
    size_t n = 0;
    while (n < N && list[n])
        ++n;
    return n;
}

TEST(ProductTables, ListsHaveTheirNamesInSlotOrder)
{
    const char* main[] = {"grd.pac", "vic.pac", "se.pac", "sse.pac", "mus.pac", "srp.pac",
                          "ogg.dll", "vorbis.dll", "vorbisfile.dll", "readme.txt", "uninst.exe"};
    EXPECT_EQ(12u, countNames(mainFileList));
    EXPECT_EQ(nullptr, mainFileList[12]);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(main[i], mainFileList[i + 1]) << "slot " << i + 1;

    const char* extra[] = {"grd_2.pac", "vic_2.pac", "se_2.pac", "sse_2.pac", "mus_2.pac",
                           "srp_2.pac"};
    EXPECT_EQ(6u, countNames(extraFileList));
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(extra[i], extraFileList[i]);
    EXPECT_EQ(nullptr, extraFileList[6]);

    EXPECT_EQ(1u, countNames(volumeLabelList));
    EXPECT_STREQ("BRAXTOLE", volumeLabelList[0]);
    for (DWORD size : requiredSizes)
        EXPECT_EQ(1500u, size);
}

TEST(ProductTables, NamesAreCodePage932)
{
    // "Velmora", an ideographic space (0x81 0x40), then "セットアップ".
    EXPECT_EQ(toUtf8("Velmora\x81\x40\x83\x5A\x83\x62\x83\x67\x83\x41\x83\x62\x83\x76"),
              toUtf8(windowClassName));
    EXPECT_STREQ("Velmora", gameTitle);
    EXPECT_STREQ("TALWICK", makerName);
    EXPECT_STREQ("BRAXTOLE", shortName);
    EXPECT_STREQ("braxtole.exe", gameExecutable);
    EXPECT_STREQ("SOFTWARE\\TALWICK\\Velmora", registryKeyPath);
}

TEST(ProductTables, EngineSeesTheGameExecutableInSlotZero)
{
    deleteRecordKeys();
    resetEngine();
    initializeEngineAsStartup();
    EXPECT_STREQ("braxtole.exe", mainFileList[0]);
    EXPECT_STREQ("braxtole.exe", engine.mainFiles[0]);
    EXPECT_EQ(1500u, engine.requiredMegabytes);
}
