/*
 * Tests for making and removing the game's start-menu shortcuts. The fixture builds a temporary
 * install folder holding the game, readme and uninstaller files, and clears the maker's folder
 * under the all-users Programs folder before and after each test. Each test calls
 * createStartMenuEntries, removeStartMenuEntries or createShortcut, then checks the result on disk
 * or reads links back through readLink.
 */
#include "StartMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <string>

namespace {

std::string specialFolder(int csidl)
{
    // The buffer starts zeroed, so a failed lookup returns an empty string rather than leftover
    // bytes.
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

class StartMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        installFolder = makeTempFolder("velmora-shortcuts-install");
        // Each slot's file is written so that every shortcut's target exists in the install
        // folder.
        for (int slot : {kSlotGame, kSlotReadme, kSlotUninstaller})
            writeFile(installFolder + "\\" + testProduct().mainFiles.entry(slot), "file");
        // Clearing here as well as in TearDown removes leftovers from an earlier aborted run,
        // which the FoldersMissing case depends on.
        removeMenus();
    }
    void TearDown() override
    {
        removeMenus();
        removeTree(installFolder);
    }
    static std::string makerFolder() { return specialFolder(CSIDL_COMMON_PROGRAMS) + "\\TALWICK"; }
    static void removeMenus() { removeTree(makerFolder()); }
    static std::string productFolder() { return makerFolder() + "\\Velmora"; }
    bool createEntries() const
    {
        return createStartMenuEntries(testProduct(), installFolder.c_str());
    }

    std::string installFolder;
};

} // namespace

// The entries go into the all-users Programs folder, whether the maker's and
// the product's folders are there already or not.
class StartMenuFolders : public StartMenu, public ::testing::WithParamInterface<bool> {};

TEST_P(StartMenuFolders, WritesThreeShortcutsWithTheirFixedProperties)
{
    // A true parameter creates the maker's and the product's folders beforehand; false leaves
    // creating them to createEntries.
    if (GetParam()) {
        CreateDirectoryA(makerFolder().c_str(), nullptr);
        CreateDirectoryA(productFolder().c_str(), nullptr);
    }
    ASSERT_TRUE(createEntries());
    for (const auto& shortcut : kMenuShortcuts) {
        SCOPED_TRACE(toUtf8(shortcut.link));
        LinkProperties link = readLink(productFolder() + "\\" + shortcut.link);
        ASSERT_TRUE(link.loaded);
        EXPECT_EQ(installFolder + "\\" + shortcut.file, link.target);
        EXPECT_EQ(installFolder, link.workingFolder);
        EXPECT_EQ("", link.description);
        EXPECT_EQ("", link.arguments);
        EXPECT_EQ(0, link.hotkey);
        EXPECT_EQ(static_cast<DWORD>(SW_SHOW), link.showCommand);
    }
    // Exactly three entries, so nothing besides the listed shortcuts was written.
    EXPECT_EQ(3u, folderContents(productFolder()).size()) << toUtf8(productFolder());
}

// The empty prefix together with the lambda gives the cases the names FoldersThere and
// FoldersMissing.
INSTANTIATE_TEST_SUITE_P(, StartMenuFolders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FoldersThere" : "FoldersMissing");
                         });

// A folder where the game's shortcut belongs makes its save fail.
TEST_F(StartMenu, StopsAtTheFirstShortcutThatCannotBeSaved)
{
    std::string product = productFolder();
    CreateDirectoryA(makerFolder().c_str(), nullptr);
    CreateDirectoryA(product.c_str(), nullptr);
    // A directory named like the game's link stops that save, so the shortcuts after it must never
    // be written.
    CreateDirectoryA((product + "\\Velmora.lnk").c_str(), nullptr);
    EXPECT_FALSE(createEntries());
    EXPECT_TRUE(fileExists(product));
    EXPECT_FALSE(fileExists(product + "\\README.lnk"));
    EXPECT_FALSE(fileExists(product + "\\" + kMenuShortcuts[2].link));
}

// Removal tells whether the maker's folder went: not when there was none,
// nor when it holds another product, whose folder stays.
TEST_F(StartMenu, RemovalLeavesAMakerFolderThatHoldsAnotherProduct)
{
    std::string maker = makerFolder();
    // With no entries made yet, removal reports false and creates nothing.
    EXPECT_FALSE(removeStartMenuEntries(testProduct()));
    EXPECT_FALSE(fileExists(maker));

    ASSERT_TRUE(createEntries());
    EXPECT_TRUE(removeStartMenuEntries(testProduct()));
    EXPECT_FALSE(fileExists(maker));

    ASSERT_TRUE(createEntries());
    // A second product under the maker's folder makes removal keep that folder and report false.
    CreateDirectoryA((maker + "\\Other Game").c_str(), nullptr);
    EXPECT_FALSE(removeStartMenuEntries(testProduct()));
    EXPECT_FALSE(fileExists(productFolder()));
    EXPECT_TRUE(fileExists(maker + "\\Other Game"));
}

// A link or target path that does not fit is refused: nothing is written,
// and nothing under a cut name either.
TEST_F(StartMenu, RefusesPathsThatDoNotFit)
{
    std::string folder = makeTempFolder("velmora-shortcuts-links");
    // With folder length L, this gives L + 1 + (255 - L) + 4 = 260 characters, and fitting comes
    // to 259.
    std::string longName(255 - folder.size(), 'n'); // with "\" and ".lnk": 260
    std::string fitting(longName.size() - 1, 'n');
    // With install folder length I, this gives I + 1 + (259 - I) = 260 characters for the target
    // path.
    std::string longFile(259 - installFolder.size(), 'f'); // with "\": 260
    const struct {
        std::string file;
        std::string link;
        bool saved;
    } cases[] = {
        {"readme.txt", fitting, true},
        {"readme.txt", longName, false},
        {longFile, "fits", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(c.saved, createShortcut(folder.c_str(), installFolder.c_str(), c.file.c_str(),
                                          c.link.c_str()));
        EXPECT_EQ(c.saved, fileExists(folder + "\\" + c.link + ".lnk"));
    }
    WIN32_FIND_DATAA found;
    // Counting every .lnk also catches a refused link that was saved under a truncated name.
    HANDLE search = FindFirstFileA((folder + "\\*.lnk").c_str(), &found);
    int links = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            ++links;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Only the fitting case may leave a link.
    EXPECT_EQ(1, links);
    removeTree(folder);
}

TEST_F(StartMenu, ShortcutIntoAMissingFolderFails)
{
    // This folder is never created, so the save has nowhere to write.
    std::string missing = installFolder + "\\no such folder";
    EXPECT_FALSE(createShortcut(missing.c_str(), installFolder.c_str(), "readme.txt", "README"));
    EXPECT_FALSE(fileExists(missing));
}
