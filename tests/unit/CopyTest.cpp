// The one copy primitive of the jobs (engine/Copy.h) on real files of the
// test prefix: every size copied whole and counted, the refusals, the size
// the job counted on, the cancel, the times. Faults are real ones: files
// held open without sharing, names taken by files, folders and links.
#include "Copy.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

// A failing check names the outcome.
static void PrintTo(CopyOutcome outcome, std::ostream* out)
{
    static const char* const names[] = {"whole", "failed", "cancelled"};
    *out << "CopyOutcome::" << names[static_cast<int>(outcome)];
}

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

// No handle of the copy is left open: the file can be opened without sharing.
::testing::AssertionResult notHeld(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::testing::AssertionFailure()
               << toUtf8(path) << " cannot be opened alone; error " << GetLastError();
    CloseHandle(file);
    return ::testing::AssertionSuccess();
}

// Wine keeps no creation times; where the platform keeps them the copy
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

const ULONGLONG kChunk = CopyBuffer::kSize;

// Two held folders of the temporary folder, the copy's source and target.
class CopyPrimitive : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTempFolder("velmora-copy");
        fromPath = root + "\\from";
        toPath = root + "\\to";
        ASSERT_TRUE(CreateDirectoryA(fromPath.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(toPath.c_str(), nullptr));
        ASSERT_TRUE(from.hold(fromPath.c_str())) << GetLastError();
        ASSERT_TRUE(to.hold(toPath.c_str())) << GetLastError();
    }
    void TearDown() override
    {
        from.release();
        to.release();
        removeTree(root);
    }

    std::string source(const char* name = "source.bin") const { return fromPath + "\\" + name; }
    std::string target(const char* name = "target.bin") const { return toPath + "\\" + name; }
    CopyOutcome copy(const char* name = "source.bin", const char* targetName = "target.bin",
                     ULONGLONG expectedSize = kAnySize, bool keepTimes = false,
                     FILETIME* times = nullptr)
    {
        CopyRequest request = {&from, name, &to, targetName, expectedSize, keepTimes};
        return copyFile(request, buffer, progress, times);
    }

    std::string root, fromPath, toPath;
    InstallFolder from, to;
    CopyBuffer buffer;
    Progress progress;
};

struct SizeCase {
    const char* name;
    ULONGLONG size;
};

// A failing check names the case.
void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class CopySize : public CopyPrimitive, public ::testing::WithParamInterface<SizeCase> {};

} // namespace

// Sizes around the chunk's edges: the last chunk short, whole, or a byte.
TEST_P(CopySize, CopiesTheFileWholeAndCountsEveryByteOnce)
{
    const size_t size = static_cast<size_t>(GetParam().size);
    const std::string data = pattern(size, 'a');
    ASSERT_TRUE(writeFile(source(), data));
    // Bytes of the job's earlier files stay counted.
    progress.add(1000);

    EXPECT_EQ(CopyOutcome::whole, copy("source.bin", "target.bin", size));
    EXPECT_TRUE(readFile(target()) == data) << readFile(target()).size() << " bytes of " << size;
    EXPECT_EQ(1000 + size, progress.done());
    EXPECT_FALSE(progress.cancelRequested());
    EXPECT_TRUE(notHeld(source()));
    EXPECT_TRUE(notHeld(target()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CopySize,
    ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                      SizeCase{"OneByteShortOfAChunk", kChunk - 1}, SizeCase{"OneChunk", kChunk},
                      SizeCase{"OneByteOverAChunk", kChunk + 1},
                      SizeCase{"ThreeChunksAndFive", 3 * kChunk + 5}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

namespace {

enum class Fault {
    sourceMissing,
    sourceHeldOpen,
    sourceIsAFolder,
    targetThere,
    targetIsALinkToAnotherFile,
    targetIsAFolder,
    targetInAMissingFolder,
};

struct RefusalCase {
    const char* name;
    Fault fault;
};

// A failing check names the case.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class CopyRefusal : public CopyPrimitive, public ::testing::WithParamInterface<RefusalCase> {};

} // namespace

// Each row one fault: the copy fails, counts nothing, writes nothing under
// the target's name and leaves no handle open. A name that is taken is
// never written through: what stands there may be a link to another file,
// planted where a standard user can write.
TEST_P(CopyRefusal, FailsWithoutWritingTheTarget)
{
    const Fault fault = GetParam().fault;
    ASSERT_TRUE(writeFile(source(), "new"));
    const char* name = "source.bin";
    const char* targetName = "target.bin";
    const std::string elsewhere = root + "\\elsewhere.bin";
    switch (fault) {
    case Fault::sourceMissing:
        name = "missing.bin";
        break;
    case Fault::sourceIsAFolder:
        name = "folder";
        ASSERT_TRUE(CreateDirectoryA(source("folder").c_str(), nullptr));
        break;
    case Fault::targetThere:
        ASSERT_TRUE(writeFile(target(), "old"));
        break;
    case Fault::targetIsALinkToAnotherFile:
        ASSERT_TRUE(writeFile(elsewhere, "another program's file"));
        if (!CreateHardLinkA(target().c_str(), elsewhere.c_str(), nullptr))
            GTEST_SKIP() << "no hard links here; error " << GetLastError();
        break;
    case Fault::targetIsAFolder:
        ASSERT_TRUE(CreateDirectoryA(target().c_str(), nullptr));
        break;
    case Fault::targetInAMissingFolder:
        targetName = "gone\\target.bin";
        break;
    case Fault::sourceHeldOpen:
        break;
    }

    {
        HeldOpen held(fault == Fault::sourceHeldOpen ? source() : root + "\\nothing-held");
        // A source the caller found but that cannot be opened is the
        // medium's fault; every other refusal is a plain failure.
        CopyOutcome expected =
            fault == Fault::sourceMissing ? CopyOutcome::unreadable : CopyOutcome::failed;
        EXPECT_EQ(static_cast<int>(expected), static_cast<int>(copy(name, targetName)));
    }
    EXPECT_EQ(0u, progress.done());

    switch (fault) {
    case Fault::targetThere:
        EXPECT_EQ("old", readFile(target()));
        EXPECT_TRUE(notHeld(target()));
        break;
    case Fault::targetIsALinkToAnotherFile:
        EXPECT_EQ("another program's file", readFile(elsewhere));
        EXPECT_EQ("another program's file", readFile(target()));
        break;
    case Fault::targetIsAFolder:
        EXPECT_NE(0u, GetFileAttributesA(target().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(std::set<std::string>{}, folderContents(target()));
        break;
    default:
        EXPECT_EQ(std::set<std::string>{}, folderContents(toPath));
        break;
    }
    EXPECT_EQ("new", readFile(source()));
    EXPECT_TRUE(notHeld(source()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CopyRefusal,
    ::testing::Values(RefusalCase{"SourceMissing", Fault::sourceMissing},
                      RefusalCase{"SourceHeldOpenWithoutSharing", Fault::sourceHeldOpen},
                      RefusalCase{"SourceIsAFolder", Fault::sourceIsAFolder},
                      RefusalCase{"TargetAlreadyThere", Fault::targetThere},
                      RefusalCase{"TargetIsALinkToAnotherFile", Fault::targetIsALinkToAnotherFile},
                      RefusalCase{"TargetIsAFolder", Fault::targetIsAFolder},
                      RefusalCase{"TargetInAMissingFolder", Fault::targetInAMissingFolder}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The size the job counted on is the size copied: a source of another size
// (changed since the job looked) is no whole copy, by a single byte either
// way; a job that counted no size takes any.
TEST_F(CopyPrimitive, ASourceOfAnotherSizeThanCountedIsNoWholeCopy)
{
    const ULONGLONG size = 2 * kChunk + 3;
    ASSERT_TRUE(writeFile(source(), pattern(static_cast<size_t>(size), 'e')));
    const struct {
        ULONGLONG expected;
        CopyOutcome outcome;
    } cases[] = {
        {size - 1, CopyOutcome::failed},
        {size + 1, CopyOutcome::failed},
        {kChunk, CopyOutcome::failed},
        {0, CopyOutcome::failed},
        {size, CopyOutcome::whole},
        {kAnySize, CopyOutcome::whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        DeleteFileA(target().c_str());
        EXPECT_EQ(c.outcome, copy("source.bin", "target.bin", c.expected));
        EXPECT_TRUE(notHeld(target()));
    }
}

// A cancel already asked for: the copy stops before its first byte.
TEST_F(CopyPrimitive, CancelRequestedBeforeTheStartCopiesNothing)
{
    ASSERT_TRUE(writeFile(source(), pattern(static_cast<size_t>(2 * kChunk), 'a')));
    progress.add(7);
    progress.requestCancel();

    EXPECT_EQ(CopyOutcome::cancelled, copy());
    EXPECT_EQ("", readFile(target()));
    EXPECT_EQ(7u, progress.done());
    EXPECT_TRUE(notHeld(source()));
    EXPECT_TRUE(notHeld(target()));
}

namespace {

// Runs one copy on a thread of its own, as a job's worker does.
class CopyThread {
public:
    CopyThread(InstallFolder& from, InstallFolder& to, CopyBuffer& buffer, Progress& progress)
        : request{&from, "source.bin", &to, "target.bin", kAnySize, false}, buffer(buffer),
          progress(progress)
    {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~CopyThread() { join(); }
    bool ended() const { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }
    CopyOutcome join()
    {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
        return outcome;
    }

private:
    static DWORD WINAPI run(LPVOID parameter)
    {
        auto self = static_cast<CopyThread*>(parameter);
        self->outcome = copyFile(self->request, self->buffer, self->progress, nullptr);
        return 0;
    }

    CopyRequest request;
    CopyBuffer& buffer;
    Progress& progress;
    CopyOutcome outcome = CopyOutcome::failed;
    HANDLE thread;
};

} // namespace

// The request comes from another thread while the copy runs, as the
// dialog's does: the copy stops at the next chunk and keeps what it wrote,
// every byte of it counted. The request is made once the record shows the
// first bytes; when the copy had counted its last byte by then (a machine
// too busy to let the test ask in time), the round proves nothing and is
// made again.
TEST_F(CopyPrimitive, CancelWhileCopyingStopsAtTheNextChunk)
{
    const size_t size = static_cast<size_t>(512 * kChunk);
    const std::string data = pattern(size, 'p');
    ASSERT_TRUE(writeFile(source(), data));
    bool landed = false;
    for (int round = 0; round < 10 && !landed; ++round) {
        SCOPED_TRACE(round);
        DeleteFileA(target().c_str());
        progress.reset();
        CopyThread running(from, to, buffer, progress);
        while (progress.done() == 0 && !running.ended())
            SwitchToThread();
        progress.requestCancel();
        ULONGLONG countedAtRequest = progress.done();
        CopyOutcome outcome = running.join();
        if (countedAtRequest == size)
            continue;
        landed = true;
        EXPECT_EQ(CopyOutcome::cancelled, outcome);
        std::string written = readFile(target());
        EXPECT_EQ(written.size(), progress.done());
        EXPECT_LT(written.size(), size);
        EXPECT_GE(written.size(), countedAtRequest);
        EXPECT_TRUE(written == data.substr(0, written.size()));
        EXPECT_TRUE(notHeld(source()));
        EXPECT_TRUE(notHeld(target()));
    }
    EXPECT_TRUE(landed) << "every round's copy ended before its cancel";
}

// Asked to, the copy carries the source's times over; the times come back
// to the caller whether it asked or not.
TEST_F(CopyPrimitive, KeepsTheSourcesTimesWhenAsked)
{
    const bool keepsCreation = platformKeepsCreationTime(fromPath);
    const FILETIME created = fileTime(2004, 5, 6, 9);
    const FILETIME accessed = fileTime(2004, 7, 8, 9);
    const FILETIME written = fileTime(2004, 6, 7, 9);
    ASSERT_TRUE(writeFile(source(), pattern(static_cast<size_t>(kChunk + 9), 't')));
    ASSERT_TRUE(setTimes(source(), {created, accessed, written}));

    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        DeleteFileA(target().c_str());
        FILETIME times[3] = {};
        ASSERT_EQ(CopyOutcome::whole, copy("source.bin", "target.bin", kAnySize, keep, times));
        if (keepsCreation) {
            EXPECT_TRUE(sameTime(created, times[0]));
        }
        EXPECT_TRUE(sameTime(written, times[2]));
        Times copied = readTimes(target());
        EXPECT_EQ(keep, sameTime(written, copied.written));
        if (keep) {
            EXPECT_TRUE(sameTime(times[1], copied.accessed));
            if (keepsCreation) {
                EXPECT_TRUE(sameTime(created, copied.created));
            }
        }
    }
}
