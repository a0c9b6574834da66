/*
 * Tests for the global setup engine: its defaults after a reset, how it copies name tables into
 * lists that end with an empty name, and how initialization picks the source folder from CD-ROM
 * volume labels. Each test resets the shared engine first, since every test uses the same global
 * object. The LocateSource fixture places or removes BRAXTOLE\braxtole.exe on drives d: to g:
 * before initialization searches them. It clears them again afterwards.
 */
#include "ProductTables.h"
#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(EngineConstruction, StartsWithItsDefaults)
{
    resetEngine();
    EXPECT_STREQ("c:\\Program Files", engine.baseFolder);
    EXPECT_EQ(nullptr, engine.mainFiles);
    EXPECT_EQ(nullptr, engine.extraFiles);
    EXPECT_EQ(nullptr, engine.volumeLabels);
    EXPECT_EQ(1, engine.labelCount);
    EXPECT_EQ(0, engine.rangeFirst);
    // 9999 is the same end the copy tests pass for the whole list, so a fresh engine's range
    // covers every entry.
    EXPECT_EQ(9999, engine.rangeEnd);
    EXPECT_EQ(0, engine.installed);
    EXPECT_EQ(0, engine.copying);
    EXPECT_EQ(CancelState::none, CancelState(engine.cancelState));
    EXPECT_EQ(nullptr, engine.registryKey.get());
    // Every entry starts selected; tests that want fewer clear the flags themselves.
    for (BYTE flag : engine.selection)
        EXPECT_EQ(1, flag);
}

TEST(FileList, CopiesATableAndEndsWithTheEmptyName)
{
    resetEngine();
    const char* table[] = {"a.pac", "b.pac", nullptr};
    // A null old list makes a fresh copy; the table's null end becomes an empty-name entry, so two
    // names give three entries.
    FileList list = engine.copyFileList(nullptr, table);
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("a.pac", list[0]);
    EXPECT_STREQ("b.pac", list[1]);
    EXPECT_STREQ("", list[2]);

    // The old list is released by the copy that replaces it.
    const char* empty[] = {nullptr};
    list = engine.copyFileList(list, empty);
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("", list[0]);
    // Releasing returns true for a real list and also for null, so releasing nothing is not
    // treated as a failure.
    EXPECT_TRUE(engine.releaseFileList(list));
    EXPECT_TRUE(engine.releaseFileList(nullptr));
}

TEST(FileList, EndsBeforeANameLongerThanAnEntry)
{
    resetEngine();
    // 31 characters is the longest name expected to fit; 32 is the first that should be refused.
    std::string name31(31, 'n');
    std::string name32(32, 'n');
    const char* table[] = {name31.c_str(), name32.c_str(), "after.pac", nullptr};
    FileList list = engine.copyFileList(nullptr, table);
    ASSERT_NE(nullptr, list);
    // Comparing as std::string checks all 31 characters rather than stopping at a prefix.
    EXPECT_EQ(name31, list[0]);
    // Refused rather than cut, and no later name moves into its slot.
    EXPECT_STREQ("", list[1]);
    engine.releaseFileList(list);
}

// The test prefix has CD-ROM drives labelled d: BRAXTOLE, e: braxtole,
// f: BRAXTOLE, g: BRAXTOLE and h: without a medium; each test decides which
// of them hold the game.
class LocateSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        // With no drive holding the game, each test begins from the same state and chooses its own
        // drives.
        holdGame("");
    }
    void TearDown() override
    {
        // Cleared again so the drives do not keep a copy for later suites.
        holdGame("");
        resetEngine();
    }

    // The drives named in letters get BRAXTOLE\braxtole.exe; the others lose it.
    static void holdGame(const std::string& letters)
    {
        // h: is left out because it has no medium to write to.
        for (char letter : std::string("defg")) {
            std::string folder = testDrivesFolder() + "\\" + letter + "\\BRAXTOLE";
            removeTree(folder);
            if (letters.find(letter) != std::string::npos) {
                CreateDirectoryA(folder.c_str(), nullptr);
                ASSERT_TRUE(writeFile(folder + "\\braxtole.exe", "MZ"));
            }
        }
    }
};

TEST_F(LocateSource, ClassifiesDrivesAndReadsTheirLabels)
{
    struct {
        const char* root;
        DriveKind kind;
        const char* label;
    } cases[] = {
        {"d:\\", driveCdRom, "BRAXTOLE"},
        {"e:\\", driveCdRom, "braxtole"},
        {"h:\\", driveCdRom, ""},
        {"c:\\", driveFixed, nullptr},
        {"q:\\", driveUnknown, ""},
    };
    for (auto& c : cases) {
        // The prefilled text catches a call that leaves the buffer untouched when an empty label
        // is expected.
        char label[kPathSize] = "unset";
        EXPECT_EQ(c.kind, engine.classifyDrive(c.root, label, sizeof(label))) << c.root;
        // A null expected label skips the check, as for the fixed drive c:.
        if (c.label) {
            EXPECT_STREQ(c.label, label) << c.root;
        }
    }
}

TEST_F(LocateSource, TakesTheLowestLabelledDriveThatHoldsTheGame)
{
    struct {
        const char* name;
        const char* holding;
        const char* expected; // null: the program's folder
    } cases[] = {
        {"labelled drive without the game is passed over", "f", "f:\\BRAXTOLE"},
        {"two that hold it: the lower letter", "fg", "f:\\BRAXTOLE"},
        {"the first drive", "dfg", "d:\\BRAXTOLE"},
        {"label differing only in case", "e", nullptr},
        {"no drive holds the game", "", nullptr},
    };
    for (auto& c : cases) {
        holdGame(c.holding);
        // Each case resets and initializes again, so the search sees the drives that holdGame has
        // just set up.
        resetEngine();
        initializeEngineAsStartup();
        std::string expected = c.expected ? c.expected : programFolder() + "\\BRAXTOLE";
        EXPECT_STREQ(expected.c_str(), engine.sourceDir) << c.name;
        // moduleDir is expected to be set only when no drive is found; in that case the source is
        // the program's folder plus BRAXTOLE.
        std::string expectedModuleDir = c.expected ? "" : programFolder();
        EXPECT_STREQ(expectedModuleDir.c_str(), engine.moduleDir) << c.name;
    }
}

TEST_F(LocateSource, OnlyTheFirstLabelIsCompared)
{
    // Only e: holds the game, and its label matches the second label in the list but not the
    // first. Since only the first label is compared, no drive is chosen and the search falls back
    // to the program's folder.
    holdGame("e");
    resetEngine();
    const char* labels[] = {"FIRST", "braxtole", nullptr};
    const char* mainList[] = {"braxtole.exe", nullptr};
    const char* none[] = {nullptr};
    engine.initialize(mainList, none, labels, nullptr, nullptr, "TALWICK", "Velmora",
                      "BRAXTOLE", 1500);
    EXPECT_EQ(programFolder() + "\\BRAXTOLE", std::string(engine.sourceDir));
}

TEST_F(LocateSource, InitializeComposesNamesAndTheKeyText)
{
    resetEngine();
    HWND owner = GetDesktopWindow();
    // The shared main table gets the game executable in its game slot before initialize copies it.
    mainFileList[kSlotGame] = gameExecutable;
    engine.initialize(mainFileList, extraFileList, volumeLabelList, owner, nullptr, makerName,
                      gameTitle, shortName, 1234);
    EXPECT_EQ(owner, engine.ownerWindow);
    EXPECT_EQ(nullptr, engine.dialogWindow);
    EXPECT_EQ(1234u, engine.requiredMegabytes);
    EXPECT_STREQ("TALWICK", engine.companyName);
    EXPECT_STREQ("Velmora", engine.productTitle);
    EXPECT_STREQ("BRAXTOLE", engine.productDir);
    // The key text joins the company and title under Software.
    EXPECT_STREQ("Software\\TALWICK\\Velmora", engine.registryKeyText);
    EXPECT_STREQ("BRAXTOLE", engine.volumeLabels[0]);
    // One label is copied, followed by the empty name that ends the list; extraFiles likewise ends
    // at entry 6, after its six names.
    EXPECT_STREQ("", engine.volumeLabels[1]);
    EXPECT_STREQ("srp_2.pac", engine.extraFiles[5]);
    EXPECT_STREQ("", engine.extraFiles[6]);
    EXPECT_EQ(0, engine.installed);
}
