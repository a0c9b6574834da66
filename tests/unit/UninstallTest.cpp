// The uninstall job on an installed game of the test prefix. Faults are
// real ones: a file held open without sharing, a key below the record, a
// folder link.
#include "ExpectedBox.h"
#include "Jobs.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "RecordKey.h"
#include "StartMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::string productMenuFolder()
{
    return commonPrograms() + "\\TALWICK\\Velmora";
}

std::string notRemoved(const std::string& name)
{
    return name + "　を削除できませんでした。\nアンインストールは完了していません。";
}

const ExpectedBox kQuestion = {setuptext::kUninstallQuestion, kConfirmCaption, MB_YESNO,
                               MB_ICONQUESTION};

// An installed game: every listed file, a file and a folder of the player's
// own, the installation record and the start-menu entries.
class Uninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        folder = makeTempFolder("velmora-uninstall");
        for (const std::string& name : everyListedName())
            ASSERT_TRUE(writeFile(folder + "\\" + name, name));
        ASSERT_TRUE(writeFile(folder + "\\save.dat", "progress"));
        CreateDirectoryA((folder + "\\saves").c_str(), nullptr);
        installation = Installation{};
        installation.installed = true;
        strcpy(installation.folder, folder.c_str());
        strcpy(installation.source, "d:\\BRAXTOLE");
        installation.type = InstallType::whole;
        ASSERT_TRUE(RecordKey(testProduct().recordKey).write(installation));
        ASSERT_TRUE(createStartMenuEntries(testProduct(), folder.c_str()));
        // As start-up finds it.
        installation = startupInstallation(SourceSearch::programFolder);
        ASSERT_TRUE(installation.installed);
        ASSERT_EQ(folder, installation.folder);
    }
    void TearDown() override
    {
        removeStartMenuEntries(testProduct());
        deleteRecordKeys();
        removeTree(folder);
    }

    JobResult run() { return runUninstall(testProduct(), &installation, job.context()); }

    std::string folder;
    Installation installation = {};
    TestJob job;
};

enum class Outcome { declined, completed, refused };

struct UninstallCase {
    const char* name;
    Outcome outcome;
    std::vector<const char*> missing;  // listed files gone before the uninstall
    std::vector<const char*> readOnly; // listed files marked read-only, hidden and system
    const char* held;                  // a listed file held open without sharing
    bool recordGone;
    bool recordLocked;                 // a key below the record
    const char* refusedName;           // what the report names
};

// A failing check names the case.
void PrintTo(const UninstallCase& c, std::ostream* out)
{
    *out << c.name;
}

class UninstallCases : public Uninstall, public ::testing::WithParamInterface<UninstallCase> {};

bool among(const std::vector<const char*>& names, const std::string& name)
{
    return std::find_if(names.begin(), names.end(),
                        [&](const char* listed) { return name == listed; }) != names.end();
}

} // namespace

// All or nothing: every listed file, the start-menu entries and the record
// go together, or the game stays as it was and the report names what held
// it. The faults are real: a file this process holds open without sharing,
// a key below the record that keeps it from being deleted.
TEST_P(UninstallCases, RemovesEverythingOrNothing)
{
    const UninstallCase& c = GetParam();
    const DWORD hiddenReadOnly =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::string lockKey = std::string(registryKeyPath) + "\\lock";
    for (const char* name : c.missing)
        DeleteFileA((folder + "\\" + name).c_str());
    for (const char* name : c.readOnly)
        SetFileAttributesA((folder + "\\" + name).c_str(), hiddenReadOnly);
    if (c.recordGone)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath);
    if (c.recordLocked) {
        HKEY lock = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, lockKey.c_str(), 0, nullptr,
                                                 0, KEY_ALL_ACCESS, nullptr, &lock, nullptr));
        RegCloseKey(lock);
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held) {
        held = CreateFileA((folder + "\\" + c.held).c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
    }

    MessageBoxWatcher watcher({c.outcome == Outcome::declined ? IDNO : IDYES});
    JobResult result = run();
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    if (c.recordLocked)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, lockKey.c_str());

    EXPECT_TRUE(boxesAre(watcher.shown(), {kQuestion}));
    switch (c.outcome) {
    case Outcome::declined:
        EXPECT_EQ(JobStatus::cancelled, result.status);
        EXPECT_EQ("", reportText(result.report));
        break;
    case Outcome::completed:
        EXPECT_EQ(JobStatus::done, result.status);
        EXPECT_EQ(Report::completion, result.report.kind);
        EXPECT_EQ(toUtf8(setuptext::kUninstalled), reportText(result.report));
        break;
    case Outcome::refused:
        // A file another program holds is told apart from other refusals.
        EXPECT_EQ(c.held ? JobStatus::fileInUse : JobStatus::failed, result.status);
        EXPECT_EQ(Report::warning, result.report.kind);
        EXPECT_EQ(toUtf8(notRemoved(c.refusedName)), reportText(result.report));
        break;
    }
    const bool removed = c.outcome == Outcome::completed;
    EXPECT_EQ(!removed, installation.installed);

    for (const std::string& name : everyListedName()) {
        const bool wasThere = !among(c.missing, name);
        const std::string path = folder + "\\" + name;
        EXPECT_EQ(wasThere && !removed, fileExists(path)) << name;
        if (!wasThere || removed)
            continue;
        EXPECT_EQ(name, readFile(path)) << name;
        const bool marked = among(c.readOnly, name);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallCases,
    ::testing::Values(
        UninstallCase{"AnsweredNo", Outcome::declined, {}, {}, nullptr, false, false, ""},
        UninstallCase{"Confirmed", Outcome::completed, {}, {}, nullptr, false, false, ""},
        UninstallCase{"SomeListedFilesAlreadyMissing", Outcome::completed,
                      {"grd.pac", "se_2.pac", "uninst.exe"}, {}, nullptr, false, false, ""},
        UninstallCase{"ReadOnlyListedFiles", Outcome::completed, {},
                      {"braxtole.exe", "mus_2.pac"}, nullptr, false, false, ""},
        UninstallCase{"RecordAlreadyGone", Outcome::completed, {}, {}, nullptr, true, false, ""},
        // Files before it in the lists were moved aside and come back, their
        // attributes too.
        UninstallCase{"AFileOfTheMainListHeldOpen", Outcome::refused, {"se.pac"},
                      {"braxtole.exe", "mus_2.pac"}, "vic.pac", false, false, "vic.pac"},
        UninstallCase{"TheLastFileOfTheExtraListHeldOpen", Outcome::refused, {}, {"grd.pac"},
                      "srp_2.pac", false, false, "srp_2.pac"},
        UninstallCase{"TheRecordCannotBeDeleted", Outcome::refused, {}, {"vic.pac"}, nullptr,
                      false, true, "HKEY_LOCAL_MACHINE\\Software\\TALWICK\\Velmora"}),
    [](const ::testing::TestParamInfo<UninstallCase>& info) {
        return std::string(info.param.name);
    });

// A recorded folder that holds none of the listed files: the record and the
// entries go, and the folder's own files stay, as do the game's files in
// another folder.
TEST_F(Uninstall, AFolderWithoutListedFilesKeepsItsFiles)
{
    std::string other = makeTempFolder("velmora-uninstall-other");
    ASSERT_TRUE(writeFile(other + "\\notes.txt", "mine"));
    strcpy(installation.folder, other.c_str());

    MessageBoxWatcher watcher({IDYES});
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {kQuestion}));
    EXPECT_EQ(JobStatus::done, result.status);
    EXPECT_EQ(toUtf8(setuptext::kUninstalled), reportText(result.report));
    EXPECT_EQ(std::set<std::string>{"notes.txt"}, folderContents(other));
    EXPECT_EQ("mine", readFile(other + "\\notes.txt"));
    EXPECT_TRUE(fileExists(folder + "\\grd.pac"));
    EXPECT_FALSE(keyExists(registryKeyPath));
    EXPECT_FALSE(fileExists(productMenuFolder()));
    EXPECT_FALSE(journalStored()) << storedJournal();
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
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {kQuestion}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ(toUtf8(notRemoved(folder)), reportText(result.report));
    EXPECT_TRUE(installation.installed);
    for (const std::string& listed : everyListedName())
        EXPECT_EQ(listed, readFile(elsewhere + "\\" + listed)) << listed;
    EXPECT_TRUE(keyExists(registryKeyPath));
    EXPECT_TRUE(fileExists(productMenuFolder() + "\\Velmora.lnk"));
    EXPECT_FALSE(journalStored()) << storedJournal();

    startOnHost("Z:\\bin\\rm", "rm \"" + name + "\"", parent);
    ASSERT_TRUE(waitForLink(folder, false));
    ASSERT_TRUE(MoveFileA(elsewhere.c_str(), folder.c_str()));
}
