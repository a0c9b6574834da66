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

// All or nothing: every listed file, the start-menu entries and the record
// go together, or the game stays as it was and the warning names what held
// it. The faults are real: a file this process holds open without sharing,
// a key below the record that keeps it from being deleted.
TEST_F(Uninstall, RemovesEverythingOrNothing)
{
    const std::string notRemoved = "　を削除できませんでした。\nアンインストールは完了していません。";
    const DWORD hiddenReadOnly = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    enum Outcome { declined, completed, refused };
    const struct {
        const char* what;
        Outcome outcome;
        std::vector<const char*> missing;  // listed files gone before the uninstall
        std::vector<const char*> readOnly; // listed files marked read-only, hidden and system
        const char* held;                  // a listed file held open without sharing
        bool recordGone;
        bool recordLocked;                 // a key below the record
        std::string refusedName;           // what the warning names
    } cases[] = {
        {"answered No", declined, {}, {}, nullptr, false, false, ""},
        {"confirmed", completed, {}, {}, nullptr, false, false, ""},
        {"some listed files already missing", completed, {"grd.pac", "se_2.pac", "uninst.exe"}, {}, nullptr, false, false, ""},
        {"read-only listed files", completed, {}, {"braxtole.exe", "mus_2.pac"}, nullptr, false, false, ""},
        {"record already gone", completed, {}, {}, nullptr, true, false, ""},
        // Files before it in the lists were moved aside and come back, their
        // attributes too.
        {"a file of the main list held open", refused, {"se.pac"}, {"braxtole.exe", "mus_2.pac"}, "vic.pac", false, false, "vic.pac"},
        {"the last file of the extra list held open", refused, {}, {"grd.pac"}, "srp_2.pac", false, false, "srp_2.pac"},
        {"the record cannot be deleted", refused, {}, {"vic.pac"}, nullptr, false, true,
         "HKEY_LOCAL_MACHINE\\Software\\TALWICK\\Velmora"},
    };
    const std::string lockKey = std::string(registryKeyPath) + "\\lock";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (const char* name : c.missing)
            DeleteFileA((folder + "\\" + name).c_str());
        for (const char* name : c.readOnly)
            SetFileAttributesA((folder + "\\" + name).c_str(), hiddenReadOnly);
        if (c.recordGone)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath);
        HKEY lock = nullptr;
        if (c.recordLocked) {
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, lockKey.c_str(), 0,
                                                     nullptr, 0, KEY_ALL_ACCESS, nullptr, &lock,
                                                     nullptr));
            RegCloseKey(lock);
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held) {
            held = CreateFileA((folder + "\\" + c.held).c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held);
        }

        MessageBoxWatcher watcher({c.outcome == declined ? IDNO : IDYES});
        bool result = engine.uninstall();
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        if (c.recordLocked)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, lockKey.c_str());

        EXPECT_EQ(c.outcome == completed, result);
        std::vector<ExpectedBox> boxes = {
            {setuptext::kUninstallQuestion, kConfirmCaption, MB_YESNO, MB_ICONQUESTION}};
        if (c.outcome == completed)
            boxes.push_back({setuptext::kUninstalled, kEndCaption, MB_OK, MB_ICONWARNING});
        else if (c.outcome == refused)
            boxes.push_back({c.refusedName + notRemoved, kConfirmCaption, MB_OK, MB_ICONWARNING});
        EXPECT_TRUE(boxesAre(watcher.shown(), boxes));
        bool removed = c.outcome == completed;
        EXPECT_EQ(removed ? 0 : 1, engine.installed);

        for (const std::string& name : listedNames()) {
            bool wasThere = std::find_if(c.missing.begin(), c.missing.end(), [&](const char* m) {
                                return name == m;
                            }) == c.missing.end();
            std::string path = folder + "\\" + name;
            EXPECT_EQ(wasThere && !removed, fileExists(path)) << name;
            if (!wasThere || removed)
                continue;
            EXPECT_EQ(name, readFile(path)) << name;
            bool marked = std::find_if(c.readOnly.begin(), c.readOnly.end(), [&](const char* r) {
                              return name == r;
                          }) != c.readOnly.end();
            EXPECT_EQ(marked ? hiddenReadOnly : 0u, GetFileAttributesA(path.c_str()) & 7u) << name;
        }
        // No aside file, no journal.
        for (const std::string& name : folderContents(folder))
            EXPECT_EQ(std::string::npos, name.find("~")) << name;
        EXPECT_FALSE(journalStored()) << storedJournal();
        EXPECT_EQ(!removed, fileExists(productMenuFolder() + "\\Velmora.lnk"));
        EXPECT_EQ(!removed, fileExists(productMenuFolder()));
        EXPECT_EQ(!removed && !c.recordGone, keyExists(registryKeyPath));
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

// A link in the install folder's place leads to files that are not the
// game's, planted where a standard user can write: the uninstall refuses it
// by name and deletes nothing there; the record and the start-menu entries
// stay, so the game can be uninstalled once its folder is back.
TEST_F(Uninstall, AFolderLinkIsRefusedAndNothingBehindItDeleted)
{
    const std::string elsewhere = folder + " elsewhere";
    ASSERT_TRUE(MoveFileA(folder.c_str(), elsewhere.c_str()));
    std::string parent = folder.substr(0, folder.rfind('\\'));
    std::string name = folder.substr(parent.size() + 1);
    if (!startOnHost("Z:\\bin\\ln", "ln -s \"" + name + " elsewhere\" \"" + name + "\"", parent))
        GTEST_SKIP() << "the host's ln cannot be started here; error " << GetLastError();
    ASSERT_TRUE(waitForLink(folder, true)) << folder;

    MessageBoxWatcher watcher({IDYES});
    EXPECT_FALSE(engine.uninstall());
    EXPECT_TRUE(boxesAre(
        watcher.shown(),
        {{setuptext::kUninstallQuestion, kConfirmCaption, MB_YESNO, MB_ICONQUESTION},
         {folder + "　を削除できませんでした。\nアンインストールは完了していません。",
          kConfirmCaption, MB_OK, MB_ICONWARNING}}));
    for (const std::string& listed : listedNames())
        EXPECT_EQ(listed, readFile(elsewhere + "\\" + listed)) << listed;
    EXPECT_TRUE(keyExists(registryKeyPath));
    EXPECT_TRUE(fileExists(productMenuFolder() + "\\Velmora.lnk"));
    EXPECT_FALSE(journalStored()) << storedJournal();

    startOnHost("Z:\\bin\\rm", "rm \"" + name + "\"", parent);
    ASSERT_TRUE(waitForLink(folder, false));
    ASSERT_TRUE(MoveFileA(elsewhere.c_str(), folder.c_str()));
}
