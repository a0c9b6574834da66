// The copy primitive, the file size and the update run, on real files of the
// test prefix. Faults are real ones: files held open without sharing, a
// missing folder, read-only files, a source whose size cannot be read.
#include "ExpectedBox.h"
#include "MessageBoxWatcher.h"
#include "PipeSource.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <strsafe.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds a file open without sharing, as a running game holds its files.
struct HeldOpen {
    HANDLE handle;
    explicit HeldOpen(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// Wine keeps no creation times; where the platform keeps them the update
// must carry them over as well.
bool platformKeepsCreationTime(const std::string& folder)
{
    std::string probe = folder + "\\creation-probe";
    writeFile(probe, "x");
    FILETIME old = fileTime(2001, 2, 3, 9);
    FILETIME later = fileTime(2002, 2, 3, 9);
    EXPECT_TRUE(setTimes(probe, {old, later, later})) << probe;
    bool kept = sameTime(old, readTimes(probe).created);
    DeleteFileA(probe.c_str());
    return kept;
}

struct CopyCall {
    std::string target, source;
    bool result;
};

DWORD WINAPI runCopyFile(LPVOID parameter)
{
    CopyCall& call = *static_cast<CopyCall*>(parameter);
    call.result = engine.copyFile(call.target.c_str(), call.source.c_str());
    return 0;
}

class CopyPrimitive : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        folder = makeTempFolder("velmora-copy");
    }
    void TearDown() override
    {
        removeTree(folder);
        resetEngine();
    }
    std::string folder;
};

} // namespace

TEST_F(CopyPrimitive, CopiesEverySizeWholeAndCountsTheBytes)
{
    struct {
        size_t size;
    } cases[] = {{0}, {1}, {kCopyChunk - 1}, {kCopyChunk}, {kCopyChunk + 1}, {3 * kCopyChunk + 5}};
    for (auto& c : cases) {
        std::string source = folder + "\\source.bin";
        std::string target = folder + "\\target.bin";
        std::string data = pattern(c.size, 'a');
        ASSERT_TRUE(writeFile(source, data));
        DeleteFileA(target.c_str());
        engine.bytesCopied = 1000;
        engine.cancelState = CancelState::none;

        EXPECT_TRUE(engine.copyFile(target.c_str(), source.c_str())) << c.size;
        EXPECT_TRUE(readFile(target) == data) << c.size;
        EXPECT_EQ(1000 + c.size, engine.bytesCopied) << c.size;
        EXPECT_EQ(CancelState::none, CancelState(engine.cancelState));
        EXPECT_EQ(c.size, engine.fileSize(target.c_str()));
        EXPECT_EQ(nullptr, engine.sourceFile);
        EXPECT_EQ(nullptr, engine.targetFile);
    }
}

TEST_F(CopyPrimitive, FailsWithoutTouchingTheTargetWhenAFileCannotBeOpened)
{
    std::string source = folder + "\\source.bin";
    std::string target = folder + "\\target.bin";
    ASSERT_TRUE(writeFile(source, "new"));
    ASSERT_TRUE(writeFile(target, "old"));
    CreateDirectoryA((folder + "\\folder").c_str(), nullptr);

    struct {
        const char* what;
        std::string target, source, targetAfter;
    } cases[] = {
        {"missing source", target, folder + "\\missing.bin", "old"},
        // Never written through: what stands under the name may be a link
        // to another file, planted where a standard user can write.
        {"target already there", target, source, "old"},
        {"source is a folder", target, folder + "\\folder", "old"},
        {"target in a missing folder", folder + "\\gone\\target.bin", source, "<missing>"},
        {"target is a folder", folder + "\\folder", source, "<missing>"},
    };
    for (auto& c : cases) {
        engine.bytesCopied = 0;
        EXPECT_FALSE(engine.copyFile(c.target.c_str(), c.source.c_str())) << c.what;
        EXPECT_EQ(c.targetAfter, readFile(c.target)) << c.what;
        EXPECT_EQ(0u, engine.bytesCopied) << c.what;
        EXPECT_EQ(nullptr, engine.sourceFile) << c.what;
        EXPECT_EQ(nullptr, engine.targetFile) << c.what;
    }
}

// The cancel handshake as the copy worker and the Abort command see it.
TEST_F(CopyPrimitive, CancelRequestedBeforeTheStartLeavesTheTargetEmpty)
{
    std::string source = folder + "\\source.bin";
    std::string target = folder + "\\target.bin";
    ASSERT_TRUE(writeFile(source, pattern(2 * kCopyChunk, 'a')));
    engine.cancelState = CancelState::requested;
    engine.bytesCopied = 7;

    EXPECT_TRUE(engine.copyFile(target.c_str(), source.c_str()));
    EXPECT_EQ("", readFile(target));
    EXPECT_EQ(CancelState::seen, CancelState(engine.cancelState));
    EXPECT_EQ(7u, engine.bytesCopied);
}

TEST_F(CopyPrimitive, SeenOrStoppedCancelLetsTheCopyRunToItsEnd)
{
    for (CancelState state : {CancelState::seen, CancelState::stopped}) {
        std::string source = folder + "\\source.bin";
        std::string target = folder + "\\target.bin";
        std::string data = pattern(2 * kCopyChunk + 3, 'c');
        ASSERT_TRUE(writeFile(source, data));
        DeleteFileA(target.c_str());
        engine.cancelState = state;
        EXPECT_TRUE(engine.copyFile(target.c_str(), source.c_str())) << static_cast<int>(state);
        EXPECT_TRUE(readFile(target) == data) << static_cast<int>(state);
        EXPECT_EQ(state, CancelState(engine.cancelState));
    }
}

// The request arrives while a chunk is under way: the copy stops after a
// full chunk, keeps what it wrote and reads no further.
TEST_F(CopyPrimitive, CancelSeenAfterAChunkStopsTheCopyThere)
{
    PipeSource pipe("\\\\.\\pipe\\velmora-copy-cancel");
    ASSERT_TRUE(pipe.valid());
    CopyCall call{folder + "\\target.bin", pipe.path(), false};
    engine.cancelState = CancelState::none;
    engine.bytesCopied = 0;
    HANDLE thread = CreateThread(nullptr, 0, runCopyFile, &call, 0, nullptr);
    ASSERT_TRUE(pipe.waitForReader());

    std::string data = pattern(3 * kCopyChunk, 'p');
    ASSERT_TRUE(pipe.send(data.substr(0, kCopyChunk)));
    while (engine.bytesCopied < static_cast<DWORD>(kCopyChunk))
        Sleep(1);
    engine.cancelState = CancelState::requested;
    // Whether the first check came before the request or not, the second
    // chunk's check sees it; the third chunk is never read.
    pipe.send(data.substr(kCopyChunk, kCopyChunk));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
    CloseHandle(thread);

    EXPECT_TRUE(call.result);
    EXPECT_EQ(CancelState::seen, CancelState(engine.cancelState));
    std::string written = readFile(call.target);
    EXPECT_TRUE(written.size() == static_cast<size_t>(kCopyChunk) ||
                written.size() == static_cast<size_t>(2 * kCopyChunk))
        << written.size();
    EXPECT_TRUE(written == data.substr(0, written.size()));
    EXPECT_EQ(written.size(), engine.bytesCopied);
}

// A source whose size cannot be read (a pipe: gone once its data is read)
// counts as size 0: a target up to one chunk away is accepted, one byte more
// sends the copy to the system's copy, which cannot read the source either.
TEST_F(CopyPrimitive, SizeCheckAcceptsOneChunkOfDifferenceAndNoMore)
{
    struct {
        size_t size;
        bool expected;
    } cases[] = {{kCopyChunk, true}, {kCopyChunk + 1, false}};
    for (auto& c : cases) {
        PipeSource pipe(std::string("\\\\.\\pipe\\velmora-copy-") +
                        (c.expected ? "band-in" : "band-out"));
        ASSERT_TRUE(pipe.valid());
        CopyCall call{folder + "\\target.bin", pipe.path(), !c.expected};
        DeleteFileA(call.target.c_str());
        engine.cancelState = CancelState::none;
        HANDLE thread = CreateThread(nullptr, 0, runCopyFile, &call, 0, nullptr);
        ASSERT_TRUE(pipe.waitForReader());
        std::string data = pattern(c.size, 'b');
        ASSERT_TRUE(pipe.send(data));
        pipe.waitUntilRead();
        pipe.close();
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
        CloseHandle(thread);
        EXPECT_EQ(c.expected, call.result) << c.size;
        if (c.expected) {
            EXPECT_TRUE(readFile(call.target) == data);
        }
    }
}

TEST(FileSize, GivesTheSizeOrZeroWhenTheFileCannotBeOpened)
{
    std::string folder = makeTempFolder("velmora-size");
    struct {
        size_t size;
    } sizes[] = {{0}, {5}, {kCopyChunk}, {5 * kCopyChunk + 1}};
    for (auto& c : sizes) {
        std::string path = folder + "\\file.bin";
        ASSERT_TRUE(writeFile(path, pattern(c.size, 's')));
        EXPECT_EQ(c.size, engine.fileSize(path.c_str()));
    }
    EXPECT_EQ(0u, engine.fileSize((folder + "\\missing.bin").c_str()));
    {
        // Opened without sharing elsewhere: it cannot be opened here.
        HeldOpen held(folder + "\\file.bin");
        EXPECT_EQ(0u, engine.fileSize((folder + "\\file.bin").c_str()));
    }
    removeTree(folder);
}

namespace {

// An installation with old copies of all 18 files, and an update folder
// beside the running test program that carries some of them. The install
// folder's name holds the trail byte 0x5C ("表", "ソ").
class RunUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        initializeEngineAsStartup();
        updateFolder = programFolder() + "\\BRAXTOLE";
        removeTree(updateFolder);
        installFolder = makeTempFolder("velmora-ソフト表");
        installFolder += "\\TALWICK";
        CreateDirectoryA(installFolder.c_str(), nullptr);
        installFolder += "\\BRAXTOLE";
        CreateDirectoryA(installFolder.c_str(), nullptr);
        StringCchCopyA(engine.installDir, kPathSize, installFolder.c_str());
        for (const std::string& name : everyListedName()) {
            std::string path = installFolder + "\\" + name;
            ASSERT_TRUE(writeFile(path, "old " + name));
            EXPECT_TRUE(setTimes(path, {oldTime, oldTime, oldTime})) << toUtf8(path);
        }
    }
    void TearDown() override
    {
        for (const std::string& name : everyListedName())
            SetFileAttributesA((installFolder + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        removeTree(updateFolder);
        removeTree(installFolder.substr(0, installFolder.rfind("\\TALWICK")));
        resetEngine();
    }

    // Puts a new copy of each name into the update folder, with its own times.
    void carry(const std::vector<std::string>& names)
    {
        CreateDirectoryA(updateFolder.c_str(), nullptr);
        for (const std::string& name : names) {
            std::string path = updateFolder + "\\" + name;
            ASSERT_TRUE(writeFile(path, newContent(name)));
            EXPECT_TRUE(setTimes(path, {newCreated, newAccessed, newWritten})) << toUtf8(path);
        }
    }
    static std::string newContent(const std::string& name)
    {
        // Big enough for several chunks where it matters.
        return name == "grd.pac" ? pattern(3 * kCopyChunk + 17, 'g') : "new " + name;
    }
    std::string installed(const std::string& name) { return installFolder + "\\" + name; }

    void expectOld(const std::string& name)
    {
        // No time stamps on a file that was not replaced.
        EXPECT_TRUE(sameTime(oldTime, readTimes(installed(name)).written)) << name;
        EXPECT_EQ("old " + name, readFile(installed(name))) << name;
    }
    void expectReplaced(const std::string& name)
    {
        // The times first: reading the content is an access of its own.
        std::string target = installed(name);
        Times source = readTimes(updateFolder + "\\" + name);
        Times copy = readTimes(target);
        EXPECT_TRUE(readFile(target) == newContent(name)) << name;
        EXPECT_TRUE(sameTime(newWritten, copy.written)) << name;
        EXPECT_TRUE(sameTime(source.accessed, copy.accessed)) << name;
        if (keepsCreation) {
            EXPECT_TRUE(sameTime(newCreated, copy.created)) << name;
        }
        EXPECT_EQ(0u, GetFileAttributesA(target.c_str()) &
                          (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            << name;
    }
    // Every listed file and nothing else: no temporary file left behind.
    void expectNoStrayFiles()
    {
        std::vector<std::string> names = everyListedName();
        EXPECT_EQ(toUtf8(std::set<std::string>(names.begin(), names.end())),
                  toUtf8(folderContents(installFolder)));
    }
    void expectOneWarning(const MessageBoxWatcher& watcher, const std::string& text)
    {
        EXPECT_TRUE(boxesAre(watcher.shown(), {{text, kConfirmCaption, MB_OK, MB_ICONWARNING}}));
    }

    std::string updateFolder, installFolder;
    FILETIME oldTime = fileTime(1999, 1, 1, 9);
    FILETIME newCreated = fileTime(2004, 5, 6, 9);
    FILETIME newAccessed = fileTime(2004, 7, 8, 9);
    FILETIME newWritten = fileTime(2004, 6, 7, 9);
    bool keepsCreation = platformKeepsCreationTime(programFolder());
};

} // namespace

TEST_F(RunUpdate, ReplacesWhatTheUpdateCarriesAndReportsCompletion)
{
    // Both lists, with gaps: an update may carry any subset.
    std::vector<std::string> carried = {gameExecutable, "grd.pac", "readme.txt", "uninst.exe",
                                        "vic_2.pac"};
    carry(carried);
    // Read-only installed copies are updated as well. (Under Wine run as
    // root the attribute alone does not stop a write; on Windows it stops
    // both the write and the replacing rename.)
    SetFileAttributesA(installed("grd.pac").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(installed("vic_2.pac").c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // The update reads from beside the program, not from the recorded source.
    StringCchCopyA(engine.sourceDir, kPathSize, "d:\\BRAXTOLE");

    MessageBoxWatcher watcher;
    engine.runUpdate();

    EXPECT_TRUE(
        boxesAre(watcher.shown(), {{updatetext::kCompleted, kEndCaption, MB_OK, MB_ICONWARNING}}));
    EXPECT_EQ(programFolder(), engine.sourceDir);

    std::set<std::string> replaced(carried.begin(), carried.end());
    for (const std::string& name : everyListedName()) {
        if (replaced.count(name))
            expectReplaced(name);
        else
            expectOld(name);
    }
    expectNoStrayFiles();
}

// Each row makes one real fault at one file of the run. Every file stays
// old and keeps its attributes, even those already swapped when the fault
// showed; the warning names the faulty file, and no staged, aside or journal
// file is left. The game holding a file open asks first whether to retry.
TEST_F(RunUpdate, AFileThatCannotBeUpdatedLeavesEveryFileOld)
{
    enum Fault { targetHeldOpen, sourceHeldOpen, targetIsAFolder, asideNameTaken };
    struct {
        const char* what;
        Fault fault;
        const char* failing;
        std::vector<int> answers;
        int retryBoxes;
    } cases[] = {
        {"the game holds the file open, Cancel", targetHeldOpen, "vic.pac", {IDCANCEL}, 1},
        {"the game holds the file open, Retry while it still does, then Cancel", targetHeldOpen,
         "vic.pac", {IDRETRY, IDRETRY, IDCANCEL}, 3},
        {"the game holds the last file open", targetHeldOpen, "srp_2.pac", {IDCANCEL}, 1},
        {"the source cannot be read", sourceHeldOpen, "grd.pac", {}, 0},
        {"a folder stands in the file's place", targetIsAFolder, "grd_2.pac", {}, 0},
        // The journal is not written over an aside name that is taken (it
        // may hold another run's only old copy): the run stops before any
        // swap and names the first file it carries.
        {"an aside name is taken", asideNameTaken, gameExecutable, {}, 0},
    };
    std::vector<std::string> carried = {gameExecutable, "grd.pac", "vic.pac", "grd_2.pac",
                                        "srp_2.pac"};
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        carry(carried);
        std::string failing = c.failing;
        std::string folderPath = installed(failing);
        if (c.fault == targetIsAFolder) {
            DeleteFileA(folderPath.c_str());
            CreateDirectoryA(folderPath.c_str(), nullptr);
        }
        std::string takenAside = installed("vic.pac.~old");
        if (c.fault == asideNameTaken) {
            ASSERT_TRUE(writeFile(takenAside, "another run's old copy"));
        }
        // Files copied from a CD-ROM are read-only; one that was swapped
        // before the fault comes back with its attributes.
        std::map<std::string, DWORD> attributes = {
            {"grd.pac", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
            {"vic.pac", FILE_ATTRIBUTE_READONLY},
            {"srp_2.pac", FILE_ATTRIBUTE_SYSTEM},
        };
        for (auto& set : attributes)
            SetFileAttributesA(installed(set.first).c_str(), set.second);
        {
            HeldOpen held(c.fault == targetHeldOpen   ? installed(failing)
                          : c.fault == sourceHeldOpen ? updateFolder + "\\" + failing
                                                      : std::string("NUL-none"));
            MessageBoxWatcher watcher(c.answers);
            engine.runUpdate();
            std::vector<ExpectedBox> boxes(
                static_cast<size_t>(c.retryBoxes),
                ExpectedBox{updatetext::fileInUse(failing), kConfirmCaption, MB_RETRYCANCEL,
                            MB_ICONWARNING});
            boxes.push_back({updatetext::notUpdated(failing), kConfirmCaption, MB_OK});
            EXPECT_TRUE(boxesAre(watcher.shown(), boxes));
        }
        for (auto& set : attributes) {
            EXPECT_EQ(set.second, GetFileAttributesA(installed(set.first).c_str()) & kept)
                << set.first;
            SetFileAttributesA(installed(set.first).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        for (const std::string& name : everyListedName()) {
            if (!(c.fault == targetIsAFolder && name == failing))
                expectOld(name);
        }
        if (c.fault == targetIsAFolder) {
            RemoveDirectoryA(folderPath.c_str());
            writeFile(folderPath, "old " + failing);
        }
        if (c.fault == asideNameTaken) {
            EXPECT_EQ("another run's old copy", readFile(takenAside));
            DeleteFileA(takenAside.c_str());
        }
        expectNoStrayFiles();
    }
}

// The install folder has gone, or its name does not fit a path: the first
// file the update carries is named; nothing is created anywhere.
TEST_F(RunUpdate, AnInstallFolderThatIsGoneOrTooLongIsReported)
{
    carry({"grd.pac", "mus.pac"});
    struct {
        const char* what;
        std::string installDir;
    } cases[] = {
        {"gone", installFolder + "\\gone"},
        {"too long", installFolder + "\\" + std::string(kPathSize - 8 - installFolder.size(), 'x')},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.installDir.size() < static_cast<size_t>(kPathSize));
        StringCchCopyA(engine.installDir, kPathSize, c.installDir.c_str());
        MessageBoxWatcher watcher;
        engine.runUpdate();
        expectOneWarning(watcher, updatetext::notUpdated("grd.pac"));
        expectNoStrayFiles();
        expectOld("grd.pac");
        expectOld("mus.pac");
    }
}

TEST_F(RunUpdate, AnUpdateFolderThatIsMissingOrCarriesNothingIsReported)
{
    std::string expected = updatetext::nothingToUpdate(updateFolder);
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "holds other files" : "missing");
        removeTree(updateFolder);
        if (folderExists) {
            CreateDirectoryA(updateFolder.c_str(), nullptr);
            writeFile(updateFolder + "\\other.pac", "not listed");
        }
        MessageBoxWatcher watcher;
        engine.runUpdate();
        expectOneWarning(watcher, expected);
        for (const std::string& name : everyListedName())
            expectOld(name);
        expectNoStrayFiles();
    }
}
