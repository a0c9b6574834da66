// The installation start-up finds (the source: the disc or the folder beside
// the program; the record: installed or not) and the install's plan.
#include "Installation.h"
#include "ProductTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <strsafe.h>
#include <string>

namespace {

// The test prefix has CD-ROM drives labelled d: BRAXTOLE, e: braxtole,
// f: BRAXTOLE, g: BRAXTOLE and h: without a medium; each test decides which
// of them hold the game.
class FindInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        holdGame("");
    }
    void TearDown() override
    {
        holdGame("");
        deleteRecordKeys();
    }

    // The drives named in letters get BRAXTOLE\braxtole.exe; the others lose it.
    static void holdGame(const std::string& letters)
    {
        for (char letter : std::string("defg")) {
            std::string folder = testDrivesFolder() + "\\" + letter + "\\BRAXTOLE";
            removeTree(folder);
            if (letters.find(letter) != std::string::npos) {
                CreateDirectoryA(folder.c_str(), nullptr);
                ASSERT_TRUE(writeFile(folder + "\\braxtole.exe", "MZ"));
            }
        }
    }
    static std::string besideTheProgram() { return programFolder() + "\\BRAXTOLE"; }
};

struct DiscCase {
    const char* name;
    const char* holding;
    const char* expected; // null: the folder beside the program
};

void PrintTo(const DiscCase& c, std::ostream* out)
{
    *out << c.name;
}

class FindTheDisc : public FindInstallation, public ::testing::WithParamInterface<DiscCase> {};

} // namespace

// The disc is the lowest CD-ROM drive whose label is the product's, to the
// letter, and that holds the game; without one the source is the folder
// beside the program.
TEST_P(FindTheDisc, TakesTheLowestLabelledDriveThatHoldsTheGame)
{
    holdGame(GetParam().holding);
    Installation found = startupInstallation(SourceSearch::discThenProgramFolder);
    std::string expected = GetParam().expected ? GetParam().expected : besideTheProgram();
    EXPECT_EQ(toUtf8(expected), toUtf8(found.source));
    EXPECT_FALSE(found.installed);
    EXPECT_STREQ("", found.folder);
}

INSTANTIATE_TEST_SUITE_P(
    , FindTheDisc,
    ::testing::Values(DiscCase{"LabelledDriveWithoutTheGameIsPassedOver", "f", "f:\\BRAXTOLE"},
                      DiscCase{"OfTwoThatHoldItTheLowerLetter", "fg", "f:\\BRAXTOLE"},
                      DiscCase{"TheFirstDrive", "dfg", "d:\\BRAXTOLE"},
                      DiscCase{"LabelDifferingOnlyInCase", "e", nullptr},
                      DiscCase{"NoDriveHoldsTheGame", "", nullptr}),
    [](const ::testing::TestParamInfo<DiscCase>& info) { return std::string(info.param.name); });

// The disc is known by the first label of the product's list alone.
TEST_F(FindInstallation, OnlyTheFirstLabelNamesTheDisc)
{
    holdGame("d");
    Product product = testProduct();
    product.volumeLabels.count = 2;
    StringCchCopyA(product.volumeLabels.names[1], kNameSize, product.volumeLabels.names[0]);
    StringCchCopyA(product.volumeLabels.names[0], kNameSize, "OTHERDISC");
    Installation found = findInstallation(product, SourceSearch::discThenProgramFolder);
    EXPECT_EQ(toUtf8(besideTheProgram()), toUtf8(found.source));
}

// The update reads its files from beside itself: its search takes the
// program's folder even while a disc holds the game.
TEST_F(FindInstallation, TheProgramFolderSearchPassesTheDiscOver)
{
    holdGame("d");
    ASSERT_EQ("d:\\BRAXTOLE", std::string(startupInstallation().source));
    Installation found = startupInstallation(SourceSearch::programFolder);
    EXPECT_EQ(toUtf8(besideTheProgram()), toUtf8(found.source));
}

// A whole record counts the game installed, with its folder, its source
// (not the one located) and its install type.
TEST_F(FindInstallation, AWholeRecordCountsTheGameInstalled)
{
    holdGame("d");
    writeRecord("c:\\Games\\TALWICK\\BRAXTOLE", "e:\\ソフト\\BRAXTOLE", 2);
    for (SourceSearch search : {SourceSearch::discThenProgramFolder, SourceSearch::programFolder}) {
        Installation found = startupInstallation(search);
        EXPECT_TRUE(found.installed);
        EXPECT_STREQ("c:\\Games\\TALWICK\\BRAXTOLE", found.folder);
        EXPECT_EQ(toUtf8("e:\\ソフト\\BRAXTOLE"), toUtf8(found.source));
        EXPECT_EQ(InstallType::whole, found.type);
    }
}

namespace {

class RecordMissingAValue : public FindInstallation,
                            public ::testing::WithParamInterface<const char*> {};

} // namespace

// A record missing a value counts as not installed, and what it did hold
// stays out of the installation: no install folder, and the source the
// medium that start-up located.
TEST_P(RecordMissingAValue, CountsTheGameNotInstalledAndTakesNothingOfIt)
{
    writeRecord("c:\\Games\\TALWICK\\BRAXTOLE", "e:\\BRAXTOLE", 2);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, KEY_ALL_ACCESS, &key));
    RegDeleteValueA(key, GetParam());
    RegCloseKey(key);

    Installation found = startupInstallation();
    EXPECT_FALSE(found.installed);
    EXPECT_STREQ("", found.folder);
    EXPECT_EQ(toUtf8(besideTheProgram()), toUtf8(found.source));
    EXPECT_EQ(InstallType::none, found.type);
}

INSTANTIATE_TEST_SUITE_P(, RecordMissingAValue, ::testing::Values("Dir", "CD", "InstType"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(InstallPlan, TheDefaultPlanInstallsEveryFileUnderProgramFiles)
{
    InstallPlan plan = defaultInstallPlan(testProduct());
    EXPECT_STREQ("c:\\Program Files", plan.baseFolder);
    for (int slot = 0; slot < kSelectionCount; ++slot)
        EXPECT_TRUE(plan.selected[slot]) << "slot " << slot;
    EXPECT_EQ(InstallType::none, plan.type);
    EXPECT_EQ(static_cast<int>(kWholeList), plan.rangeEnd);
    EXPECT_EQ(testProduct().requiredMegabytes, plan.requiredMegabytes);
    for (int slot = 0; slot < testProduct().mainFiles.count; ++slot)
        EXPECT_TRUE(plansSlot(plan, testProduct(), slot)) << "slot " << slot;
}

// A slot is installed only when it is a slot of the main list, before the
// range's end, and selected.
TEST(InstallPlan, PlansASlotWithinTheListTheRangeAndTheSelection)
{
    const Product& product = testProduct();
    const int last = product.mainFiles.count - 1;
    InstallPlan plan = defaultInstallPlan(product);
    EXPECT_FALSE(plansSlot(plan, product, -1));
    EXPECT_FALSE(plansSlot(plan, product, last + 1)) << "past the list";
    EXPECT_FALSE(plansSlot(plan, product, kSelectionCount));

    plan.rangeEnd = kSlotUninstaller;
    EXPECT_TRUE(plansSlot(plan, product, kSlotUninstaller - 1));
    EXPECT_FALSE(plansSlot(plan, product, kSlotUninstaller)) << "at the range's end";
    EXPECT_FALSE(plansSlot(plan, product, last));

    plan = defaultInstallPlan(product);
    plan.selected[kSlotMus] = false;
    EXPECT_FALSE(plansSlot(plan, product, kSlotMus));
    EXPECT_TRUE(plansSlot(plan, product, kSlotMus + 1));
    EXPECT_TRUE(plansSlot(plan, product, kSlotMus - 1));
}

// The install folder is the base, the maker's folder and the product's,
// with one backslash between each, a trailing one of the base found by
// characters; a path that does not fit is refused, never cut.
TEST(InstallPlan, PlannedFolderJoinsTheBaseTheMakerAndTheProduct)
{
    // "\TALWICK\BRAXTOLE" is 17 characters: a base of 242 makes 259.
    const std::string base242 = "c:\\" + std::string(239, 'b');
    const struct {
        const char* what;
        std::string base;
        std::string expected; // empty: refused
    } cases[] = {
        {"a base folder", "c:\\Program Files", "c:\\Program Files\\TALWICK\\BRAXTOLE"},
        {"a drive's root", "d:\\", "d:\\TALWICK\\BRAXTOLE"},
        {"a trailing backslash", "c:\\Games\\", "c:\\Games\\TALWICK\\BRAXTOLE"},
        // "ソ" ends in the byte 0x5C: no backslash of its own to remove.
        {"a trail byte 0x5C at the end", "c:\\ソ", "c:\\ソ\\TALWICK\\BRAXTOLE"},
        {"259 characters", base242, base242 + "\\TALWICK\\BRAXTOLE"},
        {"260 characters", base242 + "b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallPlan plan = defaultInstallPlan(testProduct());
        ASSERT_LT(c.base.size(), sizeof(plan.baseFolder));
        strcpy(plan.baseFolder, c.base.c_str());
        char folder[kPathSize] = "unchanged";
        EXPECT_EQ(!c.expected.empty(), plannedFolder(plan, testProduct(), folder, sizeof(folder)));
        EXPECT_EQ(toUtf8(c.expected), toUtf8(folder));
    }
}
