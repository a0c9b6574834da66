// The install job on real files, folders and the registry of the test
// prefix. Faults are real ones: files held open without sharing, a record
// key that may only be read, a full drive, a folder link, a cancel from
// another thread.
#include "ExpectedBox.h"
#include "Jobs.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "StartMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The temporary folder without its trailing backslash.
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

std::string name(int slot)
{
    return testProduct().mainFiles.names[slot];
}

// The steps a job reached, each with its progress record at that moment.
class StepLog : public JobObserver {
public:
    explicit StepLog(const Progress& progress) : progress(progress) {}
    void reached(const char* step) override { steps.push_back({step, progress.read()}); }
    // The file the record named at each time the job reached step.
    std::vector<std::string> filesAt(const char* step) const
    {
        std::vector<std::string> files;
        for (const auto& entry : steps) {
            if (entry.step == step)
                files.push_back(entry.state.file);
        }
        return files;
    }
    const ProgressState* at(const char* step) const
    {
        for (const auto& entry : steps) {
            if (entry.step == step)
                return &entry.state;
        }
        return nullptr;
    }

private:
    struct Entry {
        std::string step;
        ProgressState state;
    };
    const Progress& progress;
    std::vector<Entry> steps;
};

// The main list's twelve files in a source folder, and a plan for the
// install range (before the uninstaller) into a fresh base folder.
class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        deleteRecordKeys();
        source = makeTempFolder("velmora-install-source");
        for (int slot = 0; slot < 12; ++slot)
            ASSERT_TRUE(writeFile(source + "\\" + name(slot), content(slot)));
        installation = startupInstallation(SourceSearch::programFolder);
        strcpy(installation.source, source.c_str());
        plan = defaultInstallPlan(testProduct());
        plan.type = InstallType::whole;
        plan.rangeEnd = kSlotUninstaller;
        plan.requiredMegabytes = 0;
        base = temporaryFolderPath() + "\\velmora-install-base";
        removeTree(base);
        strcpy(plan.baseFolder, base.c_str());
    }
    void TearDown() override
    {
        removeStartMenuEntries(testProduct());
        deleteRecordKeys();
        removeTree(base);
        removeTree(source);
    }

public:
    JobResult run() { return runInstall(testProduct(), plan, &installation, job.context()); }

protected:
    static std::string content(int slot) { return std::string(20000 + slot * 1111, 'a' + slot); }
    std::string installFolder() const { return base + "\\TALWICK\\BRAXTOLE"; }
    std::string listed(int slot) const { return installFolder() + "\\" + name(slot); }
    void expectNoListedFile(const std::string& folder)
    {
        for (const std::string& listedName : everyListedName())
            EXPECT_FALSE(fileExists(folder + "\\" + listedName)) << listedName;
    }
    // What a failed install leaves: no record, no journal, no entries, and
    // the game not installed.
    void expectNothingRecorded()
    {
        EXPECT_FALSE(recordExists());
        EXPECT_FALSE(journalStored()) << storedJournal();
        EXPECT_FALSE(fileExists(commonPrograms() + "\\TALWICK"));
        EXPECT_FALSE(installation.installed);
    }
    ULONGLONG bytesOf(const std::vector<int>& slots) const
    {
        ULONGLONG bytes = 0;
        for (int slot : slots)
            bytes += content(slot).size();
        return bytes;
    }

    std::string source;
    std::string base;
    Installation installation = {};
    InstallPlan plan = {};
    TestJob job;
};

struct Placement {
    const char* name;
    bool onDriveRoot;       // the base is c:\ itself
    const char* baseTail;   // the plan's base folder: the base (or c:) and this
    const char* folderTail; // the install folder: the base (or c:) and this
    bool folderThere;
};

// A failing check names the case.
void PrintTo(const Placement& c, std::ostream* out)
{
    *out << c.name;
}

class InstallPlacement : public Install, public ::testing::WithParamInterface<Placement> {};

} // namespace

TEST_P(InstallPlacement, InstallsCopiesRecordsAndRegistersTheGame)
{
    const Placement& c = GetParam();
    const std::string root = c.onDriveRoot ? "c:" : base;
    const std::string folder = root + c.folderTail;
    const std::string cleanUp = c.onDriveRoot ? "c:\\TALWICK" : base;
    removeTree(cleanUp);
    if (c.folderThere)
        SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    strcpy(plan.baseFolder, (root + c.baseTail).c_str());
    StepLog steps(job.progress);
    job.observer = &steps;

    MessageBoxWatcher watcher({IDYES});
    JobResult result = run();
    std::vector<ExpectedBox> boxes;
    if (!c.folderThere)
        boxes.push_back(
            {setuptext::folderQuestion(folder), kConfirmCaption, MB_YESNO, MB_ICONQUESTION});
    EXPECT_TRUE(boxesAre(watcher.shown(), boxes));

    EXPECT_EQ(JobStatus::done, result.status);
    EXPECT_EQ(Report::completion, result.report.kind);
    EXPECT_EQ(toUtf8(setuptext::kCompleted), reportText(result.report));
    EXPECT_TRUE(installation.installed);
    EXPECT_EQ(toUtf8(folder), toUtf8(installation.folder));
    EXPECT_EQ(source, installation.source);
    EXPECT_EQ(InstallType::whole, installation.type);

    // The install range ends before the uninstaller.
    for (int slot = 0; slot < kSlotUninstaller; ++slot)
        EXPECT_EQ(content(slot), readFile(folder + "\\" + name(slot))) << name(slot);
    EXPECT_FALSE(fileExists(folder + "\\uninst.exe"));

    EXPECT_EQ(toUtf8(folder), toUtf8(recordText("Dir")));
    EXPECT_EQ(source, recordText("CD"));
    EXPECT_TRUE(fileExists(commonPrograms() + "\\TALWICK\\Velmora\\Velmora.lnk"));
    EXPECT_FALSE(journalStored()) << storedJournal();

    // The record the dialog paints from follows the copies' files and then
    // the last steps; every planned byte is counted once.
    std::vector<std::string> copied;
    for (int slot = 0; slot < kSlotUninstaller; ++slot)
        copied.push_back(name(slot));
    EXPECT_EQ(copied, steps.filesAt("copied"));
    const ProgressState* committed = steps.at("committed");
    ASSERT_NE(nullptr, committed);
    EXPECT_EQ(JobPhase::record, committed->phase);
    ProgressState end = job.progress.read();
    EXPECT_EQ(JobPhase::startMenu, end.phase);
    EXPECT_EQ(bytesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), end.total);
    EXPECT_EQ(end.total, end.done);

    removeStartMenuEntries(testProduct());
    deleteRecordKeys();
    removeTree(cleanUp);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallPlacement,
    ::testing::Values(
        Placement{"NewFolder", false, "", "\\TALWICK\\BRAXTOLE", false},
        Placement{"InstallFolderAlreadyThere", false, "", "\\TALWICK\\BRAXTOLE", true},
        Placement{"BaseEndingInABackslash", false, "\\", "\\TALWICK\\BRAXTOLE", false},
        Placement{"BaseEndingInTwoBackslashes", false, "\\\\", "\\\\TALWICK\\BRAXTOLE", false},
        Placement{"DriveRoot", true, "\\", "\\TALWICK\\BRAXTOLE", false},
        // The last byte of "ソ" is 0x5C: no backslash to remove, none to split at.
        Placement{"BaseEndingInATrailByte5C", false, "\\ソ", "\\ソ\\TALWICK\\BRAXTOLE", false}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

namespace {

struct Selection {
    const char* name;
    std::vector<int> unselected;
    int rangeEnd;
    std::vector<int> copied;
};

// A failing check names the case.
void PrintTo(const Selection& c, std::ostream* out)
{
    *out << c.name;
}

class InstallSelection : public Install, public ::testing::WithParamInterface<Selection> {};

} // namespace

TEST_P(InstallSelection, CopiesExactlyTheSelectedSlotsOfTheRange)
{
    const Selection& c = GetParam();
    for (int slot : c.unselected)
        plan.selected[slot] = false;
    plan.rangeEnd = c.rangeEnd;
    SHCreateDirectoryExA(nullptr, installFolder().c_str(), nullptr);

    MessageBoxWatcher watcher;
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::done, result.status);
    for (int slot = 0; slot < 12; ++slot) {
        bool planned = std::find(c.copied.begin(), c.copied.end(), slot) != c.copied.end();
        if (planned)
            EXPECT_EQ(content(slot), readFile(listed(slot))) << name(slot);
        else
            EXPECT_FALSE(fileExists(listed(slot))) << name(slot);
    }
    // The bar's whole is what the plan copies.
    ProgressState end = job.progress.read();
    EXPECT_EQ(bytesOf(c.copied), end.total);
    EXPECT_EQ(end.total, end.done);
    EXPECT_EQ(name(c.copied.back()), std::string(end.file));
}

INSTANTIATE_TEST_SUITE_P(
    Plans, InstallSelection,
    ::testing::Values(
        Selection{"WholeList", {}, kWholeList, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        Selection{"RangeEndsBeforeTheUninstaller", {}, kSlotUninstaller,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        Selection{"UnselectedSlotsAreLeftOut", {3, 4, 5}, kWholeList,
                  {0, 1, 2, 6, 7, 8, 9, 10, 11}},
        Selection{"UnselectedSlotsInAShortRange", {1, 6}, 7, {0, 2, 3, 4, 5}}),
    [](const ::testing::TestParamInfo<Selection>& info) { return std::string(info.param.name); });

TEST_F(Install, FolderQuestionAnsweredNoCreatesNothing)
{
    MessageBoxWatcher watcher({IDNO});
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::folderQuestion(installFolder())}}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ(Report::warning, result.report.kind);
    EXPECT_EQ(toUtf8(setuptext::folderNotCreated(installFolder())), reportText(result.report));
    EXPECT_FALSE(fileExists(base));
    expectNothingRecorded();
}

// An install folder that does not fit a path is refused before anything is
// made; the report names it whole.
TEST_F(Install, InstallFolderThatDoesNotFitIsRefused)
{
    std::string longBase = base;
    while (longBase.size() < 250)
        longBase += "\\ソフト表示";
    strcpy(plan.baseFolder, longBase.c_str());
    MessageBoxWatcher watcher;
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ(toUtf8(setuptext::folderNotCreated(longBase + "\\TALWICK\\BRAXTOLE")),
              reportText(result.report));
    EXPECT_STREQ("", installation.folder);
    EXPECT_FALSE(fileExists(base));
    expectNothingRecorded();
}

namespace {

struct SpaceCase {
    const char* name;
    DWORD extra;
    bool passes;
};

// A failing check names the case.
void PrintTo(const SpaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallSpace : public Install, public ::testing::WithParamInterface<SpaceCase> {};

} // namespace

// The real free space of the volume: equal is enough, one MiB more is not.
// The test run's small drive s: is written by nothing else meanwhile, so its
// figure holds still; without it, the temporary folder's volume is used, and
// a round whose free space moved while it ran (other programs write there) is
// made again.
TEST_P(InstallSpace, NeedsNoMoreThanTheFreeSpace)
{
    const SpaceCase& c = GetParam();
    if (GetDriveTypeA("s:\\") != DRIVE_NO_ROOT_DIR) {
        base = "s:\\velmora-install-base";
        removeTree(base);
        strcpy(plan.baseFolder, base.c_str());
    }
    const std::string volume = base.substr(0, 3);
    const std::string drive = installFolder().substr(0, 3);
    bool steady = false;
    for (int attempt = 0; attempt < 5 && !steady; ++attempt) {
        DWORD free = freeMegabytesOf(volume);
        ASSERT_NE(0u, free);
        plan.requiredMegabytes = free + c.extra;
        MessageBoxWatcher watcher({IDNO});
        JobResult result = run();
        if (freeMegabytesOf(volume) != free)
            continue;
        steady = true;
        // Short of room is a status of its own; past the check, the folder
        // answered No fails the install.
        EXPECT_EQ(c.passes ? JobStatus::failed : JobStatus::noRoom, result.status);
        if (c.passes) {
            // Past the check: the folder question, answered No.
            EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::folderQuestion(installFolder())}}));
            EXPECT_EQ(toUtf8(setuptext::folderNotCreated(installFolder())),
                      reportText(result.report));
        } else {
            EXPECT_TRUE(boxesAre(watcher.shown(), {}));
            EXPECT_EQ(toUtf8(setuptext::noSpace(drive, free, free + 1)),
                      reportText(result.report));
        }
    }
    EXPECT_TRUE(steady);
    EXPECT_FALSE(fileExists(base));
}

INSTANTIATE_TEST_SUITE_P(
    Space, InstallSpace,
    ::testing::Values(SpaceCase{"EqualIsEnough", 0, true},
                      SpaceCase{"OneMegabyteMoreIsNot", 1, false}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.name); });

// A drive that does not exist has no free space to ask about: the install is
// refused, showing 0, even when it needs nothing.
TEST_F(Install, DriveWithoutFreeSpaceFigureIsRefused)
{
    ASSERT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA("x:\\"));
    strcpy(plan.baseFolder, "x:\\Games");
    MessageBoxWatcher watcher;
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ(toUtf8(setuptext::noSpace("x:\\", 0, 0)), reportText(result.report));
    expectNothingRecorded();
}

namespace {

enum class EarlierFault { none, sourceMissing, fileHeldOpen, asideNameTaken, asidePathTooLong };

struct EarlierCase {
    const char* name;
    EarlierFault fault;
};

// A failing check names the case.
void PrintTo(const EarlierCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallOverEarlierGame : public Install, public ::testing::WithParamInterface<EarlierCase> {};

} // namespace

// An earlier game in the install folder, not recorded: every other main-list
// file and the extra list, half of them read-only as copies from a CD-ROM
// are, and a save of the player's. The run moves each listed file aside
// before it copies; whatever happens, the folder ends as it was or as the
// completed install leaves it, and no aside copy stays behind.
TEST_P(InstallOverEarlierGame, EndsAsItWasOrInstalled)
{
    const EarlierFault fault = GetParam().fault;
    if (fault == EarlierFault::asidePathTooLong) {
        // An install folder of 241 characters: 224 and \TALWICK\BRAXTOLE.
        std::string deep = base;
        while (deep.size() < 224) {
            size_t remaining = 224 - deep.size();
            size_t length = std::min<size_t>(60, remaining - 1);
            if (remaining - length - 1 == 1)
                --length;
            deep += "\\" + std::string(length, 'd');
        }
        strcpy(plan.baseFolder, deep.c_str());
    }
    const std::string folder = std::string(plan.baseFolder) + "\\TALWICK\\BRAXTOLE";
    ASSERT_EQ(0, SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr)) << folder;

    // Four files of the main list are not there; the uninstaller, past the
    // install range, is.
    const std::set<std::string> absent = {"grd.pac", "se.pac", "mus.pac", "ogg.dll"};
    std::map<std::string, std::string> earlier;
    for (const std::string& listedName : everyListedName()) {
        if (!absent.count(listedName))
            earlier[listedName] = "earlier " + listedName;
    }
    earlier["save.dat"] = "the player's progress";
    if (fault == EarlierFault::asideNameTaken)
        earlier["sse.pac.~old"] = "left by an earlier run";
    std::map<std::string, DWORD> attributes;
    int n = 0;
    for (const auto& file : earlier) {
        std::string path = folder + "\\" + file.first;
        ASSERT_TRUE(writeFile(path, file.second)) << path;
        attributes[file.first] = n++ % 2 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_ARCHIVE;
        SetFileAttributesA(path.c_str(), attributes[file.first]);
    }
    if (fault == EarlierFault::sourceMissing)
        DeleteFileA((source + "\\srp.pac").c_str());
    HANDLE held = INVALID_HANDLE_VALUE;
    if (fault == EarlierFault::fileHeldOpen) {
        held = CreateFileA((folder + "\\vic.pac").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
    }

    MessageBoxWatcher watcher;
    JobResult result = run();
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));

    std::map<std::string, std::string> expected = earlier;
    if (fault == EarlierFault::none) {
        EXPECT_EQ(JobStatus::done, result.status);
        EXPECT_EQ(toUtf8(setuptext::kCompleted), reportText(result.report));
        // The install range ends before the uninstaller: its earlier copy
        // stays, as do the extra list and the player's save.
        for (int slot = 0; slot < kSlotUninstaller; ++slot)
            expected[name(slot)] = content(slot);
        EXPECT_EQ(toUtf8(folder), toUtf8(recordText("Dir")));
        EXPECT_FALSE(journalStored()) << storedJournal();
    } else {
        // The running game's file is told apart: the deployment tools read it.
        EXPECT_EQ(fault == EarlierFault::fileHeldOpen ? JobStatus::fileInUse : JobStatus::failed,
                  result.status);
        // The dialog says that the install failed.
        EXPECT_EQ("", reportText(result.report));
        expectNothingRecorded();
    }
    std::set<std::string> expectedNames;
    for (const auto& file : expected)
        expectedNames.insert(file.first);
    EXPECT_EQ(expectedNames, folderContents(folder));
    for (const auto& file : expected) {
        std::string path = folder + "\\" + file.first;
        EXPECT_EQ(file.second, readFile(path)) << file.first;
        if (fault != EarlierFault::none) {
            EXPECT_EQ(attributes[file.first] & FILE_ATTRIBUTE_READONLY,
                      GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY)
                << file.first;
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstallOverEarlierGame,
    ::testing::Values(EarlierCase{"InstallCompletes", EarlierFault::none},
                      EarlierCase{"CopyFailsOnAMissingSource", EarlierFault::sourceMissing},
                      EarlierCase{"RunningGameHoldsOneOfItsFiles", EarlierFault::fileHeldOpen},
                      EarlierCase{"AsideNameTakenAlready", EarlierFault::asideNameTaken},
                      // vorbisfile.dll fits, vorbisfile.dll.~old does not.
                      EarlierCase{"AsidePathDoesNotFit", EarlierFault::asidePathTooLong}),
    [](const ::testing::TestParamInfo<EarlierCase>& info) { return std::string(info.param.name); });

namespace {

enum class CopyFault { sourceMissing, sourceHeldOpen, targetHeldOpen, folderInTargetsPlace };

struct CopyFaultCase {
    const char* name;
    CopyFault fault;
    // The files copied whole before the run stopped.
    std::vector<std::string> copied;
    JobStatus status;
};

// A failing check names the case.
void PrintTo(const CopyFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallCopyFault : public Install, public ::testing::WithParamInterface<CopyFaultCase> {};

} // namespace

// A selected file that cannot be copied whole fails the install there: no
// later file is copied, and what was copied goes again.
TEST_P(InstallCopyFault, FailsTheInstallThereAndRollsBack)
{
    const CopyFaultCase& c = GetParam();
    for (bool& selected : plan.selected)
        selected = false;
    for (int slot : {int(kSlotGrd), int(kSlotVic), kSlotVic + 1})
        plan.selected[slot] = true;
    ASSERT_EQ(0, SHCreateDirectoryExA(nullptr, installFolder().c_str(), nullptr));
    const std::string failingSource = source + "\\" + name(kSlotVic);
    const std::string failingTarget = listed(kSlotVic);
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (c.fault) {
    case CopyFault::sourceMissing:
        ASSERT_TRUE(DeleteFileA(failingSource.c_str()));
        break;
    case CopyFault::sourceHeldOpen:
        held = CreateFileA(failingSource.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        break;
    case CopyFault::targetHeldOpen:
        ASSERT_TRUE(writeFile(failingTarget, "earlier"));
        held = CreateFileA(failingTarget.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        break;
    case CopyFault::folderInTargetsPlace:
        ASSERT_TRUE(CreateDirectoryA(failingTarget.c_str(), nullptr));
        break;
    }
    const std::set<std::string> before = folderContents(installFolder());
    StepLog steps(job.progress);
    job.observer = &steps;

    MessageBoxWatcher watcher;
    JobResult result = run();
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);

    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ("", reportText(result.report));
    EXPECT_EQ(c.copied, steps.filesAt("copied"));
    EXPECT_EQ(before, folderContents(installFolder()));
    if (c.fault == CopyFault::targetHeldOpen) {
        EXPECT_EQ("earlier", readFile(failingTarget));
    }
    if (c.fault == CopyFault::folderInTargetsPlace) {
        EXPECT_NE(0u, GetFileAttributesA(failingTarget.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    }
    expectNothingRecorded();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstallCopyFault,
    ::testing::Values(
        // A source that is not there fails the install before it copies.
        CopyFaultCase{"SourceMissing", CopyFault::sourceMissing, {}, JobStatus::failed},
        CopyFaultCase{"SourceHeldOpenWithoutSharing", CopyFault::sourceHeldOpen, {"grd.pac"},
                      JobStatus::failed},
        // The earlier file cannot be moved aside: nothing is copied, and the
        // program that holds it is the cause.
        CopyFaultCase{"TargetHeldOpenWithoutSharing", CopyFault::targetHeldOpen, {},
                      JobStatus::fileInUse},
        CopyFaultCase{"FolderInTheTargetsPlace", CopyFault::folderInTargetsPlace, {},
                      JobStatus::failed}),
    [](const ::testing::TestParamInfo<CopyFaultCase>& info) {
        return std::string(info.param.name);
    });

// An empty source names no folder: the install fails before it asks or makes
// anything, even with the game's files in the root of the current drive,
// where the bare names would lead.
TEST_F(Install, EmptySourceFailsBeforeAnythingIsMade)
{
    std::string root = temporaryFolderPath().substr(0, 2);
    std::vector<std::string> planted;
    for (int slot = 0; slot < 12; ++slot) {
        planted.push_back(root + "\\" + name(slot));
        if (!fileExists(planted.back()))
            ASSERT_TRUE(writeFile(planted.back(), content(slot)));
        else
            planted.pop_back();
    }
    installation.source[0] = '\0';

    MessageBoxWatcher watcher({IDYES});
    JobResult result = run();
    for (const std::string& path : planted)
        DeleteFileA(path.c_str());
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_FALSE(fileExists(base));
    expectNothingRecorded();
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
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::folderQuestion(installFolder())}}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ("", reportText(result.report));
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
    EXPECT_FALSE(journalStored()) << storedJournal();
    // The status line names the step that failed.
    EXPECT_EQ(JobPhase::record, job.progress.read().phase);
    EXPECT_FALSE(installation.installed);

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

// The drive fills up in the middle of a file: the install fails and removes
// what it copied. The drive is the test run's 1 MiB drive s:.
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
    strcpy(plan.baseFolder, "s:\\");

    MessageBoxWatcher watcher({IDYES});
    JobResult result = run();
    EXPECT_TRUE(
        boxesAre(watcher.shown(), {{setuptext::folderQuestion("s:\\TALWICK\\BRAXTOLE")}}));
    // Not a cancel: the full drive, told apart.
    EXPECT_EQ(JobStatus::noRoom, result.status);
    expectNoListedFile("s:\\TALWICK\\BRAXTOLE");
    expectNothingRecorded();
    ULARGE_INTEGER availableAfter = {};
    GetDiskFreeSpaceExA("s:\\", &availableAfter, nullptr, nullptr);
    EXPECT_GT(availableAfter.QuadPart, total.QuadPart / 2);
    removeTree("s:\\TALWICK");
}

// Without its start-menu entries the install reports failure, but the game's
// files and its record stay.
TEST_F(Install, StartMenuFailureKeepsFilesAndRecord)
{
    std::string product = commonPrograms() + "\\TALWICK\\Velmora";
    SHCreateDirectoryExA(nullptr, (product + "\\Velmora.lnk").c_str(), nullptr);
    MessageBoxWatcher watcher({IDYES});
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {{setuptext::folderQuestion(installFolder())}}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ("", reportText(result.report));
    for (int slot = 0; slot < kSlotUninstaller; ++slot)
        EXPECT_EQ(content(slot), readFile(listed(slot)));
    EXPECT_EQ(installFolder(), recordText("Dir"));
    EXPECT_FALSE(journalStored()) << storedJournal();
    // The status line names the step that failed.
    EXPECT_EQ(JobPhase::startMenu, job.progress.read().phase);
    EXPECT_FALSE(installation.installed);
    removeTree(commonPrograms() + "\\TALWICK");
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
    JobResult result = run();
    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::failed, result.status);
    EXPECT_EQ(std::set<std::string>{"ogg.dll"}, folderContents(elsewhere));
    EXPECT_EQ("another program's ogg.dll", readFile(elsewhere + "\\ogg.dll"));
    expectNothingRecorded();

    startOnHost("Z:\\bin\\rm", "rm BRAXTOLE", base + "\\TALWICK");
    ASSERT_TRUE(waitForLink(installFolder(), false));
}

namespace {

// Runs the install on a thread of its own, as the dialog's worker does.
class InstallThread {
public:
    explicit InstallThread(Install* test) : test(test)
    {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~InstallThread() { join(); }
    bool ended() const { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }
    JobResult join()
    {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
        return result;
    }

private:
    static DWORD WINAPI run(LPVOID parameter)
    {
        auto self = static_cast<InstallThread*>(parameter);
        self->result = self->test->run();
        return 0;
    }
    Install* test;
    JobResult result;
    HANDLE thread;
};

// Counts the times a job reaches a step; at the given time, the job waits
// there while another thread asks for the cancel, as the dialog's thread
// may at that moment.
class CancelWatch : public JobObserver {
public:
    CancelWatch(Progress& progress, const char* step, LONG cancelAt)
        : progress(progress), step(step), cancelAt(cancelAt)
    {
    }
    void reached(const char* reachedStep) override
    {
        if (strcmp(reachedStep, step) != 0 || InterlockedIncrement(&times) != cancelAt)
            return;
        HANDLE asker = CreateThread(nullptr, 0, ask, &progress, 0, nullptr);
        WaitForSingleObject(asker, INFINITE);
        CloseHandle(asker);
    }
    LONG count() const { return InterlockedCompareExchange(&times, 0, 0); }

private:
    static DWORD WINAPI ask(LPVOID progress)
    {
        static_cast<Progress*>(progress)->requestCancel();
        return 0;
    }
    Progress& progress;
    const char* step;
    LONG cancelAt;
    mutable volatile LONG times = 0;
};

enum class Moment { beforeTheJob, whileTheFirstFileCopies, afterTheLastFileIsCopied };

struct CancelCase {
    const char* name;
    Moment moment;
};

// A failing check names the case.
void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

class InstallCancel : public Install, public ::testing::WithParamInterface<CancelCase> {
protected:
    // An earlier game in the install folder, and the record of another
    // installation.
    void prepareEarlierGame()
    {
        removeStartMenuEntries(testProduct());
        deleteRecordKeys();
        ASSERT_NO_FATAL_FAILURE(writeRecord("c:\\Games\\Velmora", "d:\\BRAXTOLE", 1));
        removeTree(base);
        ASSERT_EQ(0, SHCreateDirectoryExA(nullptr, installFolder().c_str(), nullptr));
        ASSERT_TRUE(writeFile(listed(kSlotGrd), "earlier grd.pac"));
        SetFileAttributesA(listed(kSlotGrd).c_str(), FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(writeFile(installFolder() + "\\save.dat", "the player's progress"));
        recordBefore = {readRecordValue("Dir"), readRecordValue("CD"),
                        readRecordValue("InstType")};
    }
    std::vector<RecordValue> recordBefore;
};

} // namespace

// A cancel while the install copies: the folder and the record stay as they
// were, and the job says it was cancelled. The copies stop at the request:
// no file is copied whole after it but the one whose last chunk was under
// way. While the first file copies the request comes once the record names
// it; when the copies had counted their last byte by then (a machine too
// busy to let the test ask in time), the round proves nothing and is made
// again. A cancel the dialog accepted after the last file's copy (its
// phase is still the copies') counts too.
TEST_P(InstallCancel, LeavesTheFolderAndTheRecordAsTheyWere)
{
    const Moment moment = GetParam().moment;
    // Many chunks in the first file, so that the request comes during it.
    ASSERT_TRUE(writeFile(source + "\\" + name(kSlotGame), pattern(16 << 20, 'x')));
    ASSERT_NO_FATAL_FAILURE(prepareEarlierGame());
    const Installation given = installation;

    MessageBoxWatcher watcher;
    JobResult result;
    bool landed = false;
    // The files copied whole after the cancel was asked for: none, or the one
    // whose last chunk was under way.
    LONG afterRequest = 0;
    for (int round = 0; round < 10 && !landed; ++round) {
        SCOPED_TRACE(round);
        job.progress.reset();
        if (moment == Moment::beforeTheJob) {
            CancelWatch watch(job.progress, "copied", 0);
            job.observer = &watch;
            job.progress.requestCancel();
            result = run();
            afterRequest = watch.count();
            EXPECT_EQ(0, afterRequest);
            landed = true;
        } else if (moment == Moment::afterTheLastFileIsCopied) {
            CancelWatch watch(job.progress, "copied", kSlotUninstaller);
            job.observer = &watch;
            result = run();
            EXPECT_EQ(kSlotUninstaller, watch.count());
            landed = true;
        } else {
            CancelWatch watch(job.progress, "copied", 0);
            job.observer = &watch;
            InstallThread running(this);
            while (job.progress.read().file[0] == '\0' && !running.ended())
                SwitchToThread();
            job.progress.requestCancel();
            ProgressState atRequest = job.progress.read();
            LONG before = watch.count();
            result = running.join();
            afterRequest = watch.count() - before;
            // Asked before the copies' last byte, the cancel must be seen.
            landed = atRequest.done < atRequest.total || result.status != JobStatus::done;
            if (!landed) {
                installation = given;
                ASSERT_NO_FATAL_FAILURE(prepareEarlierGame());
            }
        }
        job.observer = nullptr;
    }
    ASSERT_TRUE(landed) << "every round's copies ended before its cancel";

    EXPECT_TRUE(boxesAre(watcher.shown(), {}));
    EXPECT_EQ(JobStatus::cancelled, result.status);
    EXPECT_LE(afterRequest, 1);
    EXPECT_EQ("", reportText(result.report));
    EXPECT_EQ(toUtf8(std::set<std::string>{"grd.pac", "save.dat"}),
              toUtf8(folderContents(installFolder())));
    const std::string grd = readFile(listed(kSlotGrd));
    EXPECT_TRUE(grd == "earlier grd.pac") << grd.size() << " bytes: " << grd.substr(0, 40);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
              GetFileAttributesA(listed(kSlotGrd).c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(listed(kSlotGrd).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("the player's progress", readFile(installFolder() + "\\save.dat"));
    const char* const values[] = {"Dir", "CD", "InstType"};
    for (int i = 0; i < 3; ++i) {
        RecordValue after = readRecordValue(values[i]);
        EXPECT_TRUE(after.present) << values[i];
        EXPECT_EQ(recordBefore[i].type, after.type) << values[i];
        EXPECT_EQ(recordBefore[i].data, after.data) << values[i];
    }
    EXPECT_FALSE(journalStored()) << storedJournal();
    EXPECT_FALSE(fileExists(commonPrograms() + "\\TALWICK"));
    EXPECT_EQ(given.installed, installation.installed);
    EXPECT_EQ(toUtf8(given.folder), toUtf8(installation.folder));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, InstallCancel,
    ::testing::Values(CancelCase{"BeforeTheJob", Moment::beforeTheJob},
                      CancelCase{"WhileTheFirstFileCopies", Moment::whileTheFirstFileCopies},
                      CancelCase{"AfterTheLastFileIsCopied", Moment::afterTheLastFileIsCopied}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });
