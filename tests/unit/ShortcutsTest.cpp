#include "ProductTables.h"
#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <string>

namespace {

std::string specialFolder(int csidl)
{
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

class StartMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        initializeEngineAsStartup();
        installFolder = makeTempFolder("velmora-shortcuts-install");
        for (int slot : {0, 10, 11})
            writeFile(installFolder + "\\" + engine.mainFiles[slot], "file");
        strcpy(engine.installDir, installFolder.c_str());
        removeMenus();
    }
    void TearDown() override
    {
        removeMenus();
        removeTree(installFolder);
        resetEngine();
    }
    static void removeMenus()
    {
        for (int csidl : {CSIDL_COMMON_STARTMENU, CSIDL_COMMON_PROGRAMS})
            removeTree(specialFolder(csidl) + "\\TALWICK");
    }
    static std::string productFolder(int csidl)
    {
        return specialFolder(csidl) + "\\TALWICK\\Velmora";
    }

    std::string installFolder;
};

} // namespace

TEST_F(StartMenu, WritesThreeShortcutsWithTheirFixedProperties)
{
    const struct {
        int scope;
        int csidl;
        bool foldersThere;
    } scopes[] = {
        {1, CSIDL_COMMON_PROGRAMS, false},
        {0, CSIDL_COMMON_STARTMENU, false},
        {1, CSIDL_COMMON_PROGRAMS, true},
    };
    for (const auto& scope : scopes) {
        SCOPED_TRACE(scope.scope);
        removeMenus();
        if (scope.foldersThere) {
            CreateDirectoryA((specialFolder(scope.csidl) + "\\TALWICK").c_str(), nullptr);
            CreateDirectoryA(productFolder(scope.csidl).c_str(), nullptr);
        }
        ASSERT_TRUE(engine.createStartMenuEntries(scope.scope));
        EXPECT_EQ(specialFolder(scope.csidl), engine.programsDir);
        for (const auto& shortcut : kMenuShortcuts) {
            SCOPED_TRACE(toUtf8(shortcut.link));
            LinkProperties link = readLink(productFolder(scope.csidl) + "\\" + shortcut.link);
            ASSERT_TRUE(link.loaded);
            EXPECT_EQ(installFolder + "\\" + shortcut.file, link.target);
            EXPECT_EQ(installFolder, link.workingFolder);
            EXPECT_EQ("", link.description);
            EXPECT_EQ("", link.arguments);
            EXPECT_EQ(0, link.hotkey);
            EXPECT_EQ(static_cast<DWORD>(SW_SHOW), link.showCommand);
        }
    }
}

TEST_F(StartMenu, UnknownScopeCreatesNothing)
{
    strcpy(engine.programsDir, "left from before");
    EXPECT_FALSE(engine.createStartMenuEntries(2));
    EXPECT_STREQ("", engine.programsDir);
    EXPECT_FALSE(fileExists(specialFolder(CSIDL_COMMON_PROGRAMS) + "\\TALWICK"));
    EXPECT_FALSE(fileExists(specialFolder(CSIDL_COMMON_STARTMENU) + "\\TALWICK"));
}

// A folder where the game's shortcut belongs makes its save fail.
TEST_F(StartMenu, StopsAtTheFirstShortcutThatCannotBeSaved)
{
    std::string product = productFolder(CSIDL_COMMON_PROGRAMS);
    CreateDirectoryA((specialFolder(CSIDL_COMMON_PROGRAMS) + "\\TALWICK").c_str(), nullptr);
    CreateDirectoryA(product.c_str(), nullptr);
    CreateDirectoryA((product + "\\Velmora.lnk").c_str(), nullptr);
    EXPECT_FALSE(engine.createStartMenuEntries(1));
    EXPECT_TRUE(fileExists(product));
    EXPECT_FALSE(fileExists(product + "\\README.lnk"));
    EXPECT_FALSE(fileExists(product + "\\" + kMenuShortcuts[2].link));
}

TEST_F(StartMenu, RemovalLeavesAMakerFolderThatHoldsAnotherProduct)
{
    std::string maker = specialFolder(CSIDL_COMMON_PROGRAMS) + "\\TALWICK";
    EXPECT_EQ(-1, engine.removeStartMenuEntries());
    EXPECT_FALSE(fileExists(maker));

    ASSERT_TRUE(engine.createStartMenuEntries(1));
    EXPECT_EQ(0, engine.removeStartMenuEntries());
    EXPECT_FALSE(fileExists(maker));

    ASSERT_TRUE(engine.createStartMenuEntries(1));
    CreateDirectoryA((maker + "\\Other Game").c_str(), nullptr);
    EXPECT_EQ(-1, engine.removeStartMenuEntries());
    EXPECT_FALSE(fileExists(maker + "\\Velmora"));
    EXPECT_TRUE(fileExists(maker + "\\Other Game"));
}

// A link or target path that does not fit is refused: nothing is written,
// and nothing under a cut name either.
TEST_F(StartMenu, RefusesPathsThatDoNotFit)
{
    std::string folder = makeTempFolder("velmora-shortcuts-links");
    std::string longName(255 - folder.size(), 'n'); // with "\" and ".lnk": 260
    std::string fitting(longName.size() - 1, 'n');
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
        EXPECT_EQ(c.saved, engine.createShortcut(folder.c_str(), installFolder.c_str(),
                                                 c.file.c_str(), c.link.c_str()));
        EXPECT_EQ(c.saved, fileExists(folder + "\\" + c.link + ".lnk"));
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.lnk").c_str(), &found);
    int links = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            ++links;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(1, links);
    removeTree(folder);
}

TEST_F(StartMenu, ShortcutIntoAMissingFolderFails)
{
    std::string missing = installFolder + "\\no such folder";
    EXPECT_FALSE(engine.createShortcut(missing.c_str(), installFolder.c_str(), "readme.txt",
                                       "README"));
    EXPECT_FALSE(fileExists(missing));
}
