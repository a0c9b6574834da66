// The product as makeProduct builds it from tables: each list's names in
// their slots, a list that ends before a name that does not fit, and no
// product at all when one of its own names does not fit.
#include "Product.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

ProductTables tablesWith(TableList mainFiles)
{
    static const char* const none[] = {nullptr};
    ProductTables tables = {};
    tables.maker = "TALWICK";
    tables.title = "Velmora";
    tables.folderName = "BRAXTOLE";
    tables.mainFiles = mainFiles;
    tables.extraFiles = none;
    tables.volumeLabels = none;
    return tables;
}

} // namespace

TEST(MakeProduct, CopiesATableIntoItsSlots)
{
    const char* const table[] = {"a.pac", "b.pac", nullptr};
    Product product;
    ASSERT_TRUE(makeProduct(tablesWith(table), &product));
    ASSERT_EQ(2, product.mainFiles.count);
    EXPECT_STREQ("a.pac", product.mainFiles.entry(0));
    EXPECT_STREQ("b.pac", product.mainFiles.entry(1));
    EXPECT_EQ(nullptr, product.mainFiles.entry(2));
    EXPECT_EQ(nullptr, product.mainFiles.entry(-1));
    EXPECT_STREQ("", product.mainFiles.names[2]);
    // Names are compared as they are: a volume label differing in case is
    // another label.
    EXPECT_TRUE(product.mainFiles.holds("b.pac"));
    EXPECT_FALSE(product.mainFiles.holds("B.PAC"));
    EXPECT_FALSE(product.mainFiles.holds(""));
    EXPECT_EQ(0, product.extraFiles.count);
    EXPECT_FALSE(product.extraFiles.holds(""));

    // A table that is missing altogether is an empty list.
    ProductTables tables = tablesWith(nullptr);
    tables.volumeLabels = nullptr;
    ASSERT_TRUE(makeProduct(tables, &product));
    EXPECT_EQ(0, product.mainFiles.count);
    EXPECT_EQ(0, product.volumeLabels.count);
    EXPECT_EQ(nullptr, product.mainFiles.entry(0));
}

TEST(MakeProduct, EndsAListBeforeANameLongerThanAnEntry)
{
    std::string name31(31, 'n');
    std::string name32(32, 'n');
    const char* const table[] = {name31.c_str(), name32.c_str(), "after.pac", nullptr};
    Product product;
    ASSERT_TRUE(makeProduct(tablesWith(table), &product));
    ASSERT_EQ(1, product.mainFiles.count);
    EXPECT_EQ(name31, product.mainFiles.entry(0));
    // Refused rather than cut, and no later name moves into its slot, whose
    // index has a meaning.
    EXPECT_EQ(nullptr, product.mainFiles.entry(1));
    EXPECT_STREQ("", product.mainFiles.names[1]);
    EXPECT_FALSE(product.mainFiles.holds("after.pac"));
    EXPECT_FALSE(product.mainFiles.holds(name32.c_str()));
}

TEST(MakeProduct, TakesNoMoreNamesThanTheListHasSlots)
{
    std::vector<std::string> names;
    for (int i = 0; i <= NameList::kCapacity; ++i)
        names.push_back("file" + std::to_string(i) + ".pac");
    std::vector<const char*> table;
    for (const std::string& name : names)
        table.push_back(name.c_str());
    table.push_back(nullptr);
    Product product;
    ASSERT_TRUE(makeProduct(tablesWith(table.data()), &product));
    ASSERT_EQ(static_cast<int>(NameList::kCapacity), product.mainFiles.count);
    EXPECT_EQ(names[NameList::kCapacity - 1], product.mainFiles.entry(NameList::kCapacity - 1));
    EXPECT_EQ(nullptr, product.mainFiles.entry(NameList::kCapacity));
    EXPECT_FALSE(product.mainFiles.holds(names[NameList::kCapacity].c_str()));
}

// The record's key is "Software\<maker>\<title>"; a maker, title or folder
// name that does not fit, or a key path longer than 259 characters, is no
// product: cut, it would name another one's record.
TEST(MakeProduct, RefusesAProductWhoseOwnNamesDoNotFit)
{
    const std::string long260(260, 'm');
    // "Software\" (9), the maker (200), "\" and the title: 259 with 49.
    const std::string maker200(200, 'm');
    const std::string title49(49, 't');
    const std::string title50(50, 't');
    const struct {
        const char* what;
        const char* maker;
        const char* title;
        const char* folderName;
        bool made;
    } cases[] = {
        {"a key path of 259 characters", maker200.c_str(), title49.c_str(), "BRAXTOLE", true},
        {"a key path of 260 characters", maker200.c_str(), title50.c_str(), "BRAXTOLE", false},
        {"a maker of 260 characters", long260.c_str(), "Velmora", "BRAXTOLE", false},
        {"a title of 260 characters", "TALWICK", long260.c_str(), "BRAXTOLE", false},
        {"a folder name of 260 characters", "TALWICK", "Velmora", long260.c_str(), false},
    };
    const char* const table[] = {"a.pac", nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProductTables tables = tablesWith(table);
        tables.maker = c.maker;
        tables.title = c.title;
        tables.folderName = c.folderName;
        Product product;
        EXPECT_EQ(c.made, makeProduct(tables, &product));
        if (c.made) {
            EXPECT_EQ("Software\\" + maker200 + "\\" + title49, product.recordKey);
            EXPECT_EQ(259u, strlen(product.recordKey));
        }
    }
}
