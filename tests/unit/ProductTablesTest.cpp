/*
 * Checks the product's fixed name tables against the exact names, slots and sizes expected, and
 * checks that the names are stored as code page 932 bytes. It then builds a Product from
 * productTables() with makeProduct and checks that each list, slot constant, record key and
 * megabyte figure carries the tables through. countNames counts a list's names up to its first
 * null.
 */
#include "ProductTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

template <size_t N>
static size_t countNames(const char* const (&list)[N])
{
    size_t n = 0;
    // The bound N keeps the count inside the array even when no null ends the list; a list of 12
    // names and then a null gives 12.
    while (n < N && list[n])
        ++n;
    return n;
}

TEST(ProductTables, ListsHaveTheirNamesInSlotOrder)
{
    // Slot 0 holds the game executable, so the eleven expected names sit in slots 1 to 11, hence
    // the i + 1 offset below.
    EXPECT_STREQ(gameExecutable, mainFileList[0]);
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
    // Every entry of requiredSizes is checked, whatever their number.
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

// The product start-up builds from the tables: every name in its slot, the
// game in slot 0, and the record's key composed from the maker and the title.
TEST(ProductTables, TheProductHoldsTheTablesNamesAndTheRecordKey)
{
    Product product;
    ASSERT_TRUE(makeProduct(productTables(), &product));
    EXPECT_STREQ("TALWICK", product.maker);
    EXPECT_STREQ("Velmora", product.title);
    EXPECT_STREQ("BRAXTOLE", product.folderName);
    // The built key starts "Software" while registryKeyPath starts "SOFTWARE", so only the
    // case-insensitive compare below ties the two together.
    EXPECT_STREQ("Software\\TALWICK\\Velmora", product.recordKey);
    EXPECT_EQ(0, lstrcmpiA(registryKeyPath, product.recordKey));

    EXPECT_EQ(mainListNames().size(), static_cast<size_t>(product.mainFiles.count));
    for (int slot = 0; slot < product.mainFiles.count; ++slot)
        EXPECT_EQ(mainListNames()[slot], product.mainFiles.entry(slot)) << "slot " << slot;
    EXPECT_STREQ("braxtole.exe", product.mainFiles.entry(kSlotGame));
    EXPECT_STREQ("readme.txt", product.mainFiles.entry(kSlotReadme));
    EXPECT_STREQ("uninst.exe", product.mainFiles.entry(kSlotUninstaller));
    ASSERT_EQ(6, product.extraFiles.count);
    EXPECT_STREQ("srp_2.pac", product.extraFiles.entry(5));
    // A slot past the last name gives null, not an empty string.
    EXPECT_EQ(nullptr, product.extraFiles.entry(6));
    ASSERT_EQ(1, product.volumeLabels.count);
    EXPECT_STREQ("BRAXTOLE", product.volumeLabels.entry(0));

    EXPECT_EQ(1500u, product.requiredMegabytes);
    EXPECT_EQ(1500u, product.wholeMegabytes);
    EXPECT_EQ(1500u, product.withoutUninstallerMegabytes);
}
