#include "ExpectedBox.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupEngine.h"
#include "StatusWindow.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The temporary folder without its trailing backslash, as a current folder.
std::string temporaryFolderPath()
{
    std::string text = temporaryFolder();
    return text.substr(0, text.size() - 1);
}

// Free space of the volume in whole MiB, the figure the install checks.
DWORD freeMegabytesOf(const std::string& folder)
{
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &free))
        return 0;
    return static_cast<DWORD>(free.QuadPart >> 20);
}

// Runs the install sequence on a thread of its own, as the install worker does.
class InstallThread {
public:
    InstallThread() { thread = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    ~InstallThread() { finish(INFINITE); }
    bool finish(DWORD timeoutMs)
    {
        if (!thread)
            return true;
        if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0)
            return false;
        CloseHandle(thread);
        thread = nullptr;
        return true;
    }
    bool result = false;

private:
    static DWORD WINAPI run(LPVOID self)
    {
        static_cast<InstallThread*>(self)->result = engine.install();
        return 0;
    }
    HANDLE thread;
};

class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        resetEngine();
        initializeEngineAsStartup();
        source = makeTempFolder("velmora-install-source");
        for (int slot = 0; slot < 12; ++slot)
            ASSERT_TRUE(writeFile(source + "\\" + engine.mainFiles[slot], content(slot)));
        strcpy(engine.sourceDir, source.c_str());
        engine.setInstallPlan(InstallType::whole, 0, 11);
        engine.setRequiredMegabytes(0);
        base = temporaryFolderPath() + "\\velmora-install-base";
        removeTree(base);
        strcpy(engine.baseFolder, base.c_str());
        status = std::make_unique<StatusWindow>();
    }
    void TearDown() override
    {
        status.reset();
        // The install enters the folders it makes; leave them so they can go.
        SetCurrentDirectoryA(temporaryFolderPath().c_str());
        engine.removeStartMenuEntries();
        deleteRecordKeys();
        removeTree(base);
        removeTree(source);
        resetEngine();
    }

    static std::string content(int slot) { return std::string(20000 + slot * 1111, 'a' + slot); }
    std::string installFolder() const { return base + "\\TALWICK\\BRAXTOLE"; }
    std::string listed(int slot) const { return installFolder() + "\\" + engine.mainFiles[slot]; }
    void expectNoListedFile(const std::string& folder)
    {
        for (FileList list : {engine.mainFiles, engine.extraFiles})
            for (int i = 0; list[i][0] != '\0'; ++i)
                EXPECT_FALSE(fileExists(folder + "\\" + list[i])) << list[i];
    }

    std::string source;
    std::string base;
    std::unique_ptr<StatusWindow> status;
};

} // namespace

TEST_F(Install, InstallsCopiesRecordsAndRegistersTheGame)
{
    const struct {
        const char* what;
        std::string baseFolder;
        std::string expectedBase; // baseFolder afterwards
        std::string installDir;
        bool folderThere;
        std::string cleanUp;
    } cases[] = {
        {"new folder", base, base, base + "\\TALWICK\\BRAXTOLE", false, base},
        {"install folder already there", base, base, base + "\\TALWICK\\BRAXTOLE", true, base},
        {"base ending in a backslash", base + "\\", base, base + "\\TALWICK\\BRAXTOLE", false, base},
        {"base ending in two backslashes", base + "\\\\", base + "\\",
         base + "\\\\TALWICK\\BRAXTOLE", false, base},
        {"drive root", "c:\\", "c:", "c:\\TALWICK\\BRAXTOLE", false, "c:\\TALWICK"},
        // The last byte of "ソ" is 0x5C: no backslash to remove, none to split at.
        {"base ending in a trail byte 0x5C", base + "\\ソ", base + "\\ソ",
         base + "\\ソ\\TALWICK\\BRAXTOLE", false, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(c.cleanUp);
        if (c.folderThere)
            SHCreateDirectoryExA(nullptr, c.installDir.c_str(), nullptr);
        strcpy(engine.baseFolder, c.baseFolder.c_str());
        engine.installed = 0;
        size_t statusBefore = status->textsOf(IDC_STATUS).size();

        MessageBoxWatcher watcher({IDYES});
        InstallThread run;
        ASSERT_TRUE(run.finish(60000));
        EXPECT_TRUE(run.result);
        EXPECT_EQ(1, engine.installed);
        EXPECT_EQ(toUtf8(c.expectedBase), toUtf8(engine.baseFolder));
        EXPECT_EQ(toUtf8(c.installDir), toUtf8(engine.installDir));

        std::vector<ExpectedBox> boxes;
        if (!c.folderThere) {
            boxes.push_back({setuptext::folderQuestion(c.installDir), kConfirmCaption, MB_YESNO,
                             MB_ICONQUESTION});
        }
        boxes.push_back({setuptext::kCompleted, kEndCaption, MB_OK, MB_ICONWARNING});
        EXPECT_TRUE(boxesAre(watcher.shown(), boxes));

        // The install range ends before the uninstaller.
        for (int slot = 0; slot < 11; ++slot)
            EXPECT_EQ(content(slot), readFile(c.installDir + "\\" + engine.mainFiles[slot]));
        EXPECT_FALSE(fileExists(c.installDir + "\\uninst.exe"));

        EXPECT_EQ(toUtf8(c.installDir), toUtf8(recordText("Dir")));
        EXPECT_EQ(source, recordText("CD"));
        EXPECT_TRUE(fileExists(commonPrograms() + "\\TALWICK\\Velmora\\Velmora.lnk"));

        // The step texts follow the copy's file names, and the line ends empty.
        std::vector<std::string> texts = status->textsOf(IDC_STATUS);
        texts.erase(texts.begin(), texts.begin() + statusBefore);
        ASSERT_GE(texts.size(), 4u);
        const std::vector<std::string> steps = {setuptext::kWritingRecord,
                                                setuptext::kAddingToStartMenu,
                                                setuptext::kCompleted, ""};
        EXPECT_EQ(toUtf8(steps), toUtf8(std::vector<std::string>(texts.end() - 4, texts.end())));
        EXPECT_EQ("", toUtf8(status->textOf(IDC_STATUS)));

        SetCurrentDirectoryA(temporaryFolderPath().c_str());
        engine.removeStartMenuEntries();
        deleteRecordKeys();
        removeTree(c.cleanUp);
    }
}

TEST_F(Install, FolderQuestionAnsweredNoCreatesNothing)
{
    MessageBoxWatcher watcher({IDNO});
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(boxesAre(watcher.shown(),
                         {{setuptext::folderQuestion(installFolder())},
                          {setuptext::folderNotCreated(installFolder()), kConfirmCaption, MB_OK,
                           MB_ICONWARNING}}));
    EXPECT_FALSE(fileExists(base));
    EXPECT_FALSE(recordExists());
    EXPECT_EQ(0, engine.installed);
}

// An install folder that does not fit a path is refused before anything is
// made; the message names it whole.
TEST_F(Install, InstallFolderThatDoesNotFitIsRefused)
{
    std::string longBase = base;
    while (longBase.size() < 250)
        longBase += "\\ソフト表示";
    strcpy(engine.baseFolder, longBase.c_str());
    MessageBoxWatcher watcher;
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    EXPECT_FALSE(run.result);
    EXPECT_STREQ("", engine.installDir);
    EXPECT_FALSE(fileExists(base));
    std::vector<uidriver::MessageBoxInfo> shown = watcher.shown();
    ASSERT_EQ(1u, shown.size()) << describeBoxes(shown);
    EXPECT_EQ(toUtf8(setuptext::folderNotCreated(longBase + "\\TALWICK\\BRAXTOLE")),
              toUtf8(shown[0].text));
}

// The real free space of the volume: equal is enough, one MiB more is not.
// The test run's small drive s: is written by nothing else meanwhile, so its
// figure holds still; without it, the temporary folder's volume is used, and
// a case whose free space moved while it ran (other programs write there) is
// tried again.
TEST_F(Install, NeedsNoMoreThanTheFreeSpace)
{
    if (GetDriveTypeA("s:\\") != DRIVE_NO_ROOT_DIR) {
        base = "s:\\velmora-install-base";
        removeTree(base);
        strcpy(engine.baseFolder, base.c_str());
    }
    std::string volume = base.substr(0, 3);
    const std::string drive = installFolder().substr(0, 3);
    const struct {
        DWORD extra;
        bool passes;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        bool steady = false;
        for (int attempt = 0; attempt < 5 && !steady; ++attempt) {
            DWORD free = freeMegabytesOf(volume);
            ASSERT_NE(0u, free);
            engine.setRequiredMegabytes(free + c.extra);
            MessageBoxWatcher watcher({IDNO});
            InstallThread run;
            ASSERT_TRUE(run.finish(60000));
            if (freeMegabytesOf(volume) != free || engine.freeMegabytes != free)
                continue;
            steady = true;
            EXPECT_FALSE(run.result);
            std::vector<uidriver::MessageBoxInfo> shown = watcher.shown();
            ASSERT_FALSE(shown.empty());
            if (c.passes) {
                EXPECT_TRUE(boxIs(shown[0], {setuptext::folderQuestion(installFolder())}));
            } else {
                ExpectedBox noSpace = {setuptext::noSpace(drive, free, free + 1), kConfirmCaption,
                                       kNotCompared, MB_ICONWARNING};
                EXPECT_TRUE(boxesAre(shown, {noSpace}));
            }
        }
        EXPECT_TRUE(steady);
        EXPECT_FALSE(fileExists(base));
    }
}

// A drive that does not exist has no free space to ask about: the install is
// refused, showing 0, even when it needs nothing.
TEST_F(Install, DriveWithoutFreeSpaceFigureIsRefused)
{
    ASSERT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA("x:\\"));
    strcpy(engine.baseFolder, "x:\\Games");
    MessageBoxWatcher watcher;
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    EXPECT_FALSE(run.result);
    EXPECT_EQ(0u, engine.freeMegabytes);
    EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::noSpace("x:\\", 0, 0)}}));
    EXPECT_EQ(0u, engine.queryFreeMegabytes("x:\\Games"));
}

// An earlier game in the install folder, not recorded: every other main-list
// file and the extra list, half of them read-only as copies from a CD-ROM
// are, and a save of the player's. The run moves each listed file aside
// before it copies; whatever happens, the folder ends as it was or as the
// completed install leaves it, and no aside copy stays behind.
TEST_F(Install, EarlierGameInTheInstallFolder)
{
    enum Fault { none, sourceMissing, fileHeldOpen, asideNameTaken, asidePathTooLong };
    const struct {
        const char* what;
        Fault fault;
    } cases[] = {
        {"the install completes", none},
        {"the copy fails on a missing source", sourceMissing},
        {"the running game holds one of its files", fileHeldOpen},
        {"an aside name is taken already", asideNameTaken},
        // vorbisfile.dll fits, vorbisfile.dll.~old does not.
        {"an aside path does not fit", asidePathTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentDirectoryA(temporaryFolderPath().c_str());
        removeTree(base);
        deleteRecordKeys();
        engine.installed = 0;
        if (c.fault == asidePathTooLong) {
            // An install folder of 241 characters: 224 and \TALWICK\BRAXTOLE.
            std::string deep = base;
            while (deep.size() < 224) {
                size_t remaining = 224 - deep.size();
                size_t name = std::min<size_t>(60, remaining - 1);
                if (remaining - name - 1 == 1)
                    --name;
                deep += "\\" + std::string(name, 'd');
            }
            strcpy(engine.baseFolder, deep.c_str());
        } else {
            strcpy(engine.baseFolder, base.c_str());
        }
        const std::string folder =
            std::string(engine.baseFolder) + "\\TALWICK\\BRAXTOLE";
        ASSERT_EQ(0, SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr)) << folder;

        // Four files of the main list are not there; the uninstaller, past
        // the install range, is.
        const std::set<std::string> absent = {"grd.pac", "se.pac", "mus.pac", "ogg.dll"};
        std::map<std::string, std::string> earlier;
        for (const std::string& name : everyListedName()) {
            if (!absent.count(name))
                earlier[name] = "earlier " + name;
        }
        earlier["save.dat"] = "the player's progress";
        if (c.fault == asideNameTaken)
            earlier["sse.pac.~old"] = "left by an earlier run";
        std::map<std::string, DWORD> attributes;
        int n = 0;
        for (const auto& file : earlier) {
            std::string path = folder + "\\" + file.first;
            ASSERT_TRUE(writeFile(path, file.second)) << path;
            attributes[file.first] = n++ % 2 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_ARCHIVE;
            SetFileAttributesA(path.c_str(), attributes[file.first]);
        }
        if (c.fault == sourceMissing)
            DeleteFileA((source + "\\srp.pac").c_str());
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.fault == fileHeldOpen) {
            held = CreateFileA((folder + "\\vic.pac").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held);
        }

        MessageBoxWatcher watcher;
        InstallThread run;
        ASSERT_TRUE(run.finish(60000));
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        ASSERT_TRUE(writeFile(source + "\\srp.pac", content(6)));

        std::map<std::string, std::string> expected = earlier;
        if (c.fault == none) {
            EXPECT_TRUE(run.result);
            ASSERT_EQ(1u, watcher.count());
            EXPECT_EQ(setuptext::kCompleted, watcher.shown()[0].text);
            // The install range ends before the uninstaller: its earlier copy
            // stays, as do the extra list and the player's save.
            for (int slot = 0; slot < 11; ++slot)
                expected[engine.mainFiles[slot]] = content(slot);
            EXPECT_EQ(toUtf8(folder), toUtf8(recordText("Dir")));
        } else {
            EXPECT_FALSE(run.result);
            EXPECT_EQ(0u, watcher.count()) << describeBoxes(watcher.shown());
            EXPECT_FALSE(recordExists());
            EXPECT_EQ(0, engine.installed);
        }
        std::set<std::string> expectedNames;
        for (const auto& file : expected)
            expectedNames.insert(file.first);
        EXPECT_EQ(expectedNames, folderContents(folder));
        for (const auto& file : expected) {
            std::string path = folder + "\\" + file.first;
            EXPECT_EQ(file.second, readFile(path)) << file.first;
            if (c.fault != none) {
                EXPECT_EQ(attributes[file.first] & FILE_ATTRIBUTE_READONLY,
                          GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY)
                    << file.first;
            }
        }

        SetCurrentDirectoryA(temporaryFolderPath().c_str());
        engine.removeStartMenuEntries();
        for (const auto& file : expected)
            SetFileAttributesA((folder + "\\" + file.first).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// An empty source names no folder: the install fails before it asks or makes
// anything, even with the game's files in the root of the current drive,
// where the bare names would lead.
TEST_F(Install, EmptySourceFailsBeforeAnythingIsMade)
{
    std::string root = temporaryFolderPath().substr(0, 2);
    std::vector<std::string> planted;
    for (int slot = 0; slot < 12; ++slot) {
        planted.push_back(root + "\\" + engine.mainFiles[slot]);
        if (!fileExists(planted.back()))
            ASSERT_TRUE(writeFile(planted.back(), content(slot)));
        else
            planted.pop_back();
    }
    engine.sourceDir[0] = '\0';

    MessageBoxWatcher watcher({IDYES});
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    for (const std::string& path : planted)
        DeleteFileA(path.c_str());
    EXPECT_FALSE(run.result);
    EXPECT_EQ(0u, watcher.count()) << describeBoxes(watcher.shown());
    EXPECT_FALSE(fileExists(base));
    EXPECT_FALSE(recordExists());
    EXPECT_EQ(0, engine.installed);
}

// A record key that may only be read (left by an earlier installation under
// other rights, its values tampered) cannot be written: the copied files go,
// and the key stays with its values as they were, byte for byte.
TEST_F(Install, RecordThatCannotBeWrittenRollsBack)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const char relative[] = "BRAXTOLE";
    const WORD shortNumber = 3;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "CD", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(relative),
                                            sizeof(relative)));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "InstType", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&shortNumber), 2));
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly));
    LocalFree(readOnly);
    RegCloseKey(key);

    MessageBoxWatcher watcher({IDYES});
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    EXPECT_FALSE(run.result);
    // The folder question only.
    EXPECT_EQ(1u, watcher.count()) << describeBoxes(watcher.shown());
    expectNoListedFile(installFolder());
    EXPECT_TRUE(fileExists(installFolder()));
    ASSERT_TRUE(recordExists());
    EXPECT_EQ("<missing>", recordText("Dir"));
    EXPECT_EQ("BRAXTOLE", recordText("CD"));
    BYTE number[8] = {};
    DWORD type = 0, size = sizeof(number);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_LOCAL_MACHINE, registryKeyPath, "InstType",
                                          RRF_RT_ANY, &type, number, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(2u, size);
    EXPECT_EQ(3, number[0]);
    EXPECT_FALSE(fileExists(commonPrograms() + "\\TALWICK"));
    EXPECT_EQ(toUtf8(setuptext::kWritingRecord), toUtf8(status->textOf(IDC_STATUS)));
    EXPECT_EQ(0, engine.installed);

    // The key's owner may always change its rights: open again for the
    // tests that follow.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, WRITE_DAC, &key));
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open));
    LocalFree(open);
    RegCloseKey(key);
}

// The drive fills up in the middle of a file: the copy run fails and the
// install removes what it copied, where before it reported success with the
// game incomplete. The drive is the test run's 1 MiB drive s:.
TEST_F(Install, FullDriveFailsTheInstallAndRollsBack)
{
    ULARGE_INTEGER available = {}, total = {};
    if (GetDriveTypeA("s:\\") == DRIVE_NO_ROOT_DIR ||
        !GetDiskFreeSpaceExA("s:\\", &available, &total, nullptr) ||
        total.QuadPart > 4u * 1024 * 1024)
        GTEST_SKIP() << "no small drive s: (mounting a tmpfs was not permitted, or the fixture "
                        "SmallDrive.Mount did not run)";
    removeTree("s:\\TALWICK");
    // Larger than the whole drive; the files before it fit.
    ASSERT_TRUE(writeFile(source + "\\mus.pac",
                          std::string(static_cast<size_t>(total.QuadPart) + 3 * 65536, 'm')));
    strcpy(engine.baseFolder, "s:\\");

    MessageBoxWatcher watcher({IDYES});
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    EXPECT_FALSE(run.result);
    // The folder question only.
    EXPECT_EQ(1u, watcher.count()) << describeBoxes(watcher.shown());
    EXPECT_EQ("s:\\TALWICK\\BRAXTOLE", std::string(engine.installDir));
    EXPECT_EQ(CancelState::none, CancelState(engine.cancelState));
    expectNoListedFile(engine.installDir);
    EXPECT_FALSE(recordExists());
    EXPECT_EQ(0, engine.installed);
    ULARGE_INTEGER availableAfter = {};
    GetDiskFreeSpaceExA("s:\\", &availableAfter, nullptr, nullptr);
    EXPECT_GT(availableAfter.QuadPart, total.QuadPart / 2);
    SetCurrentDirectoryA(temporaryFolderPath().c_str());
    removeTree("s:\\TALWICK");
}

// Without its start-menu entries the install reports failure, but the game's
// files and its record stay.
TEST_F(Install, StartMenuFailureKeepsFilesAndRecord)
{
    std::string product = commonPrograms() + "\\TALWICK\\Velmora";
    SHCreateDirectoryExA(nullptr, (product + "\\Velmora.lnk").c_str(), nullptr);
    MessageBoxWatcher watcher({IDYES});
    InstallThread run;
    ASSERT_TRUE(run.finish(60000));
    EXPECT_FALSE(run.result);
    // The folder question only.
    EXPECT_EQ(1u, watcher.count()) << describeBoxes(watcher.shown());
    for (int slot = 0; slot < 11; ++slot)
        EXPECT_EQ(content(slot), readFile(listed(slot)));
    EXPECT_EQ(installFolder(), recordText("Dir"));
    EXPECT_EQ(0, engine.installed);
    EXPECT_EQ(toUtf8(setuptext::kAddingToStartMenu), toUtf8(status->textOf(IDC_STATUS)));
    removeTree(commonPrograms() + "\\TALWICK");
}

// Installs cancelled at random moments, as the Abort button does it while a
// copy runs. After each: no thread left, no copy running, and either the whole
// game installed or no listed file and no record left.
TEST_F(Install, CancelledAtRandomMomentsRollsBackCompletely)
{
    for (int slot = 0; slot < 12; ++slot)
        ASSERT_TRUE(writeFile(source + "\\" + engine.mainFiles[slot],
                              std::string(1000000 + slot * 4099, 'a' + slot)));
    // The install folder is there already, so the copy starts without a question.
    auto prepare = [&] {
        SetCurrentDirectoryA(temporaryFolderPath().c_str());
        engine.removeStartMenuEntries();
        deleteRecordKeys();
        removeTree(base);
        SHCreateDirectoryExA(nullptr, installFolder().c_str(), nullptr);
        engine.installed = 0;
    };
    // Waits until the run's copy is under way; false when the run ended first.
    auto waitForCopy = [](InstallThread& run) {
        while (!engine.isCopying()) {
            if (run.finish(1))
                return false;
        }
        return true;
    };

    DWORD copyTime = 0;
    {
        prepare();
        MessageBoxWatcher watcher;
        InstallThread run;
        ASSERT_TRUE(waitForCopy(run));
        DWORD start = GetTickCount();
        while (engine.isCopying())
            Sleep(1);
        copyTime = GetTickCount() - start;
        ASSERT_TRUE(run.finish(60000));
        ASSERT_TRUE(run.result);
    }
    std::mt19937 random(GetTickCount());
    int cancelled = 0;
    for (int round = 0; round < 12; ++round) {
        prepare();
        // Now and then past the copy's end, so that some installs complete.
        DWORD delay = random() % (copyTime + copyTime / 4 + 1);
        SCOPED_TRACE(delay);

        MessageBoxWatcher watcher;
        int threads = threadsOfThisProcess();
        InstallThread run;
        if (waitForCopy(run)) {
            Sleep(delay);
            if (engine.isCopying())
                engine.cancelState = CancelState::requested;
        }
        ASSERT_TRUE(run.finish(60000));

        EXPECT_EQ(0, engine.copying);
        EXPECT_EQ(threads, threadsOfThisProcess());
        if (run.result) {
            for (int slot = 0; slot < 11; ++slot)
                EXPECT_TRUE(fileExists(listed(slot)));
            EXPECT_TRUE(recordExists());
            EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::kCompleted}}));
        } else {
            ++cancelled;
            EXPECT_NE(CancelState::none, CancelState(engine.cancelState));
            EXPECT_EQ(0u, watcher.count()) << describeBoxes(watcher.shown());
            expectNoListedFile(installFolder());
            EXPECT_TRUE(fileExists(installFolder()));
            EXPECT_FALSE(recordExists());
            EXPECT_FALSE(fileExists(commonPrograms() + "\\TALWICK"));
            EXPECT_EQ(0, engine.installed);
        }
    }
    EXPECT_GT(cancelled, 0);
}

// A link in the install folder's place, swapped in where a standard user can
// write, would take the game's files into another folder: the install fails
// before it writes anything there, and makes no record.
TEST_F(Install, AFolderLinkInTheInstallFoldersPlaceIsRefused)
{
    const std::string elsewhere = base + "\\elsewhere";
    for (const std::string& made : {base, elsewhere, base + "\\TALWICK"})
        ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr)) << made;
    ASSERT_TRUE(writeFile(elsewhere + "\\ogg.dll", "another program's ogg.dll"));
    if (!startOnHost("Z:\\bin\\ln", "ln -s ../elsewhere BRAXTOLE", base + "\\TALWICK"))
        GTEST_SKIP() << "the host's ln cannot be started here; error " << GetLastError();
    ASSERT_TRUE(waitForLink(installFolder(), true)) << installFolder();

    MessageBoxWatcher watcher;
    EXPECT_FALSE(engine.install());
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(std::set<std::string>{"ogg.dll"}, folderContents(elsewhere));
    EXPECT_EQ("another program's ogg.dll", readFile(elsewhere + "\\ogg.dll"));
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(journalStored()) << storedJournal();

    startOnHost("Z:\\bin\\rm", "rm BRAXTOLE", base + "\\TALWICK");
    ASSERT_TRUE(waitForLink(installFolder(), false));
}
