#include "ExpectedBox.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string productMenuFolder()
{
    return commonPrograms() + "\\TALWICK\\Velmora";
}

std::vector<std::string> listedNames()
{
    std::vector<std::string> names;
    for (FileList list : {engine.mainFiles, engine.extraFiles})
        for (int i = 0; list[i][0] != '\0'; ++i)
            names.push_back(list[i]);
    return names;
}

// An installed game: every listed file, a file and a folder of the player's
// own, the installation record and the start-menu entries.
class Uninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        resetEngine();
        initializeEngineAsStartup();
        folder = makeTempFolder("velmora-uninstall");
        for (const std::string& name : listedNames())
            ASSERT_TRUE(writeFile(folder + "\\" + name, name));
        ASSERT_TRUE(writeFile(folder + "\\save.dat", "progress"));
        CreateDirectoryA((folder + "\\saves").c_str(), nullptr);
        strcpy(engine.installDir, folder.c_str());
        strcpy(engine.sourceDir, "d:\\BRAXTOLE");
        ASSERT_TRUE(engine.writeRecord());
        ASSERT_TRUE(engine.createStartMenuEntries(1));
        engine.installed = 1;
    }
    void TearDown() override
    {
        engine.removeStartMenuEntries();
        deleteRecordKeys();
        removeTree(folder);
        resetEngine();
    }

    std::string folder;
};

} // namespace

TEST_F(Uninstall, RemovesListedFilesShortcutsAndRecordOnlyWhenConfirmed)
{
    const struct {
        const char* what;
        int answer;
        std::vector<const char*> missing;  // listed files gone before the uninstall
        std::vector<const char*> readOnly; // listed files marked read-only, hidden and system
        bool recordGone;
        bool result;
        bool removed;
    } cases[] = {
        {"answered No", IDNO, {}, {}, false, false, false},
        {"confirmed", IDYES, {}, {}, false, true, true},
        {"some listed files already missing", IDYES, {"grd.pac", "se_2.pac", "uninst.exe"}, {}, false, true, true},
        {"read-only listed files", IDYES, {}, {"braxtole.exe", "mus_2.pac"}, false, true, true},
        {"record already gone", IDYES, {}, {}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (const char* name : c.missing)
            DeleteFileA((folder + "\\" + name).c_str());
        for (const char* name : c.readOnly)
            SetFileAttributesA((folder + "\\" + name).c_str(),
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM);
        if (c.recordGone)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath);

        MessageBoxWatcher watcher({c.answer});
        EXPECT_EQ(c.result, engine.uninstall());

        std::vector<ExpectedBox> boxes = {
            {setuptext::kUninstallQuestion, kConfirmCaption, MB_YESNO, MB_ICONQUESTION}};
        if (c.result)
            boxes.push_back({setuptext::kUninstalled, kEndCaption, MB_OK, MB_ICONWARNING});
        EXPECT_TRUE(boxesAre(watcher.shown(), boxes));
        EXPECT_EQ(c.result ? 0 : 1, engine.installed);

        for (const std::string& name : listedNames()) {
            bool wasThere = std::find_if(c.missing.begin(), c.missing.end(), [&](const char* m) {
                                return name == m;
                            }) == c.missing.end();
            EXPECT_EQ(wasThere && !c.removed, fileExists(folder + "\\" + name)) << name;
        }
        EXPECT_EQ(!c.removed, fileExists(productMenuFolder() + "\\Velmora.lnk"));
        EXPECT_EQ(!c.removed, fileExists(productMenuFolder()));
        EXPECT_EQ(c.answer == IDNO, keyExists(registryKeyPath));
        // Only what the lists name goes; the maker's key stays too.
        EXPECT_EQ("progress", readFile(folder + "\\save.dat"));
        EXPECT_TRUE(fileExists(folder + "\\saves"));
        EXPECT_TRUE(keyExists("SOFTWARE\\TALWICK"));
    }
}

TEST_F(Uninstall, RemovingFilesFromAFolderWithoutListedFilesChangesNothing)
{
    std::string other = makeTempFolder("velmora-uninstall-other");
    ASSERT_TRUE(writeFile(other + "\\notes.txt", "mine"));
    EXPECT_TRUE(engine.removeInstalledFiles(other.c_str()));
    EXPECT_EQ("mine", readFile(other + "\\notes.txt"));
    EXPECT_TRUE(fileExists(folder + "\\grd.pac"));
    removeTree(other);
}
