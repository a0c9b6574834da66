// The game, the readme and the manual handed to the real shell of the test
// prefix, which starts our recorder in place of the viewers and the game.
// The test process runs elevated, as the programs do.
#include "ExpectedBox.h"
#include "MessageBoxWatcher.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupCommands.h"
#include "SetupEngine.h"
#include "ShellRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <functional>

namespace {

// What follows the game's path in the warning of a game that did not start.
const char kNotStarted[] = "　を起動できませんでした。";
// What follows the path when nothing could start it without the
// administrator's rights.
const char kNotAsAdministrator[] =
    "　は管理者の権限では起動しません。\nスタートメニューかエクスプローラーから起動してください。";

// TokenElevation of this process's token: "elevated", "limited", or what
// went wrong.
std::string ownElevation()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return "token not opened, error " + std::to_string(GetLastError());
    KernelHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size))
        return "elevation not read, error " + std::to_string(GetLastError());
    return elevation.TokenIsElevated ? "elevated" : "limited";
}

// The process's own token behind a DACL that grants nothing, for the life of
// the object: the process can read neither its elevation nor its linked
// token, so no way is known to start anything without its rights. Starting
// a process still works, with the token as it is.
class UnreadableOwnToken {
public:
    UnreadableOwnToken()
    {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), READ_CONTROL | WRITE_DAC, &raw))
            return;
        token.reset(raw);
        DWORD size = 0;
        GetKernelObjectSecurity(raw, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        saved.resize(size);
        if (size == 0 || !GetKernelObjectSecurity(raw, DACL_SECURITY_INFORMATION,
                                                  saved.data(), size, &size))
            return;
        ACL empty;
        SECURITY_DESCRIPTOR descriptor;
        applied = InitializeAcl(&empty, sizeof(empty), ACL_REVISION) &&
                  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                  SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE) &&
                  SetKernelObjectSecurity(raw, DACL_SECURITY_INFORMATION, &descriptor);
    }
    ~UnreadableOwnToken()
    {
        if (applied)
            SetKernelObjectSecurity(token.get(), DACL_SECURITY_INFORMATION, saved.data());
    }
    UnreadableOwnToken(const UnreadableOwnToken&) = delete;
    UnreadableOwnToken& operator=(const UnreadableOwnToken&) = delete;

    bool applied = false;

private:
    KernelHandle token;
    std::vector<char> saved;
};

// What the shell started for one request: nothing within the time, or the
// one logged start.
ShellRecorder::Opened onlyStart(const ShellRecorder& recorder)
{
    auto opened = recorder.waitFor(1, 15000);
    EXPECT_EQ(1u, opened.size());
    return opened.empty() ? ShellRecorder::Opened{} : opened[0];
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        initializeEngineAsStartup();
        GetCurrentDirectoryA(MAX_PATH, savedFolder);
        // Trail byte 0x5C in "ソ" and "表": a byte-wise scan would split them.
        folder = makeTempFolder("velmora shell ソフト表");
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(savedFolder);
        removeTree(folder);
        resetEngine();
    }

    void setFolder(char* field, const std::string& path)
    {
        StringCchCopyA(field, kPathSize, path.c_str());
    }

    std::string folder;
    char savedFolder[MAX_PATH] = {};
};

TEST_F(Shell, OpenWithShellHandsTheLongFormOfAShortPath)
{
    std::string longPath = folder + "\\a rather long document name.txt";
    ASSERT_TRUE(writeFile(longPath, "readme"));
    char shortPath[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameA(longPath.c_str(), shortPath, MAX_PATH));
    ASSERT_NE(toUtf8(longPath), toUtf8(shortPath)) << "the prefix gives no 8.3 names";

    ShellRecorder recorder;
    EXPECT_TRUE(engine.openWithShell(shortPath, ""));
    EXPECT_EQ(toUtf8(longPath), toUtf8(onlyStart(recorder).argument));
}

// A long form that does not fit the 260-byte buffer cannot be converted: the
// path goes to the shell as it came, and the file is still opened.
TEST_F(Shell, OpenWithShellHandsAPathItCannotConvertUnchanged)
{
    // A folder chain whose long form is far past 259 characters, made and
    // removed through the wide functions, which take such paths.
    wchar_t tempWide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, tempWide, MAX_PATH);
    std::wstring wide = std::wstring(L"\\\\?\\") + tempWide;
    std::vector<std::wstring> made;
    for (int i = 0; i < 4; ++i) {
        wide += L"\\a folder name long enough to pass the limit quickly " + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        made.push_back(wide);
    }
    std::wstring file = wide + L"\\readme.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    CloseHandle(handle);
    wchar_t shortWide[1024] = {};
    DWORD shortLength = GetShortPathNameW(file.c_str(), shortWide, 1024);
    char shortPath[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, shortWide + 4, -1, shortPath, sizeof(shortPath), nullptr,
                        nullptr);
    char longPath[kPathSize];
    DWORD longLength = GetLongPathNameA(shortPath, longPath, sizeof(longPath));

    ShellRecorder recorder;
    bool opened = engine.openWithShell(shortPath, "");
    std::vector<ShellRecorder::Opened> starts = recorder.waitFor(1, 15000);

    DeleteFileW(file.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveDirectoryW(it->c_str());

    ASSERT_NE(0u, shortLength);
    ASSERT_LT(strlen(shortPath), 260u) << toUtf8(shortPath);
    // Either the conversion fails outright or its result does not fit.
    ASSERT_TRUE(longLength == 0 || longLength >= sizeof(longPath)) << toUtf8(longPath);
    EXPECT_TRUE(opened);
    ASSERT_EQ(1u, starts.size());
    EXPECT_EQ(toUtf8(shortPath), toUtf8(starts[0].argument));
}

TEST_F(Shell, ReadmeComesFromTheInstallFolderOnlyWhenInstalled)
{
    std::string install = folder + "\\install";
    std::string source = folder + "\\source";
    CreateDirectoryA(install.c_str(), nullptr);
    CreateDirectoryA(source.c_str(), nullptr);
    ASSERT_TRUE(writeFile(install + "\\readme.txt", "installed"));
    ASSERT_TRUE(writeFile(source + "\\readme.txt", "source"));
    setFolder(engine.installDir, install);
    setFolder(engine.sourceDir, source);

    struct {
        LONG installed;
        std::string expected;
    } cases[] = {
        {0, source + "\\readme.txt"},
        {1, install + "\\readme.txt"},
    };
    for (auto& c : cases) {
        ShellRecorder recorder;
        engine.installed = c.installed;
        EXPECT_TRUE(engine.openReadme()) << c.installed;
        EXPECT_EQ(toUtf8(c.expected), toUtf8(onlyStart(recorder).argument)) << c.installed;
    }
}

// The game, the readme and the manual, each as Play, Readme and Manual start
// it: installed, with the manual beside the disc's product folder.
class ShellStarts : public Shell {
protected:
    void SetUp() override
    {
        Shell::SetUp();
        install = folder + "\\install";
        std::string disc = folder + "\\disc";
        ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(disc.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((disc + "\\BRAXTOLE").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((disc + "\\manual").c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(ShellRecorder::programPath().c_str(),
                              (install + "\\braxtole.exe").c_str(), FALSE));
        ASSERT_TRUE(writeFile(install + "\\readme.txt", "readme"));
        ASSERT_TRUE(writeFile(disc + "\\manual\\manual.html", "<html></html>"));
        setFolder(engine.installDir, install);
        setFolder(engine.sourceDir, disc + "\\BRAXTOLE");
        engine.installed = 1;

        cases = {
            {"game", [] { return engine.startGame(); }, install + "\\braxtole.exe",
             install + "\\braxtole.exe", "", install},
            {"readme", [] { return engine.openReadme(); }, ShellRecorder::programPath(),
             install + "\\readme.txt", install + "\\readme.txt", folder},
            {"manual",
             [] {
                 // As the Manual button composes and opens it.
                 char manual[kPathSize];
                 return composeManualPath(manual, sizeof(manual)) &&
                        engine.openWithShell(manual, "");
             },
             ShellRecorder::programPath(), disc + "\\manual\\manual.html",
             disc + "\\manual\\manual.html", folder},
        };
    }

    struct Case {
        const char* what;
        std::function<bool()> start;
        std::string program;
        std::string named; // the path a warning names
        std::string argument;
        // The started program's current folder: the game's own folder, and
        // for a document this process's current folder.
        std::string folder;
    };
    std::string install;
    std::vector<Case> cases;
};

// Started from the elevated process, each runs with the signed-in user's
// limited token, given what it was asked for, in its folder.
TEST_F(ShellStarts, WhatAnElevatedProcessStartsRunsUnelevated)
{
    ASSERT_EQ("elevated", ownElevation()) << "the test proves nothing unless it runs elevated";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
        ShellRecorder recorder;
        EXPECT_TRUE(c.start());
        ShellRecorder::Opened started = onlyStart(recorder);
        EXPECT_EQ("limited", started.elevation);
        EXPECT_STRCASEEQ(toUtf8(c.program).c_str(), toUtf8(started.program).c_str());
        EXPECT_EQ(toUtf8(c.argument), toUtf8(started.argument));
        EXPECT_EQ(toUtf8(c.folder), toUtf8(started.folder));
        // The process's own current folder is the one the start passed on.
        char current[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, current);
        EXPECT_EQ(toUtf8(c.folder), toUtf8(current));
    }
}

// Elevated, with no way known to give up the rights, nothing starts: a
// warning names the file, and Play reports that the game did not start, so
// setup stays open.
TEST_F(ShellStarts, WithNoWayToStartUnelevatedNothingStartsAndThePlayerIsTold)
{
    UnreadableOwnToken unreadable;
    ASSERT_TRUE(unreadable.applied) << "error " << GetLastError();
    HANDLE probe = nullptr;
    BOOL readable = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &probe);
    KernelHandle probed(readable ? probe : nullptr);
    ASSERT_FALSE(readable) << "the token is still readable";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellRecorder recorder;
        MessageBoxWatcher watcher;
        EXPECT_FALSE(c.start());
        EXPECT_TRUE(boxesAre(watcher.shown(), {{c.named + kNotAsAdministrator, kConfirmCaption,
                                                MB_OK, MB_ICONWARNING}}));
        // Refused before any start: nothing is on its way.
        EXPECT_TRUE(recorder.opened().empty());
    }
}

// A game the shell could not start is named in a warning, and Play reports
// that nothing started, so the dialog stays: a folder without the game, and
// a game path that does not fit its buffer (the shell is not called; the
// name alone is given).
TEST_F(Shell, AGameThatDoesNotStartIsNamed)
{
    std::string empty = folder + "\\no game";
    CreateDirectoryA(empty.c_str(), nullptr);
    const struct {
        const char* what;
        std::string installDir;
        std::string named;
    } cases[] = {
        {"game missing", empty, empty + "\\braxtole.exe"},
        {"path too long", "c:\\" + std::string(250, 'x'), "braxtole.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFolder(engine.installDir, c.installDir);
        ShellRecorder recorder;
        MessageBoxWatcher watcher;
        EXPECT_FALSE(engine.startGame());
        auto shown = watcher.shown();
        ASSERT_EQ(1u, shown.size());
        EXPECT_TRUE(boxIs(shown[0], {c.named + kNotStarted, kConfirmCaption, MB_OK,
                                     MB_ICONWARNING}));
        // The shell answered before startGame returned: nothing is on its way.
        EXPECT_TRUE(recorder.opened().empty());
    }
}

// The shell's own answer comes back: a document that is there opens, one
// that is not reports failure.
TEST_F(Shell, OpenWithShellReportsWhetherTheShellStartedAnything)
{
    ASSERT_TRUE(writeFile(folder + "\\present.txt", "text"));
    const struct {
        std::string path;
        bool started;
    } cases[] = {
        {folder + "\\present.txt", true},
        {folder + "\\absent.txt", false},
    };
    for (const auto& c : cases) {
        ShellRecorder recorder;
        EXPECT_EQ(c.started, engine.openWithShell(c.path.c_str(), "")) << toUtf8(c.path);
        if (c.started) {
            EXPECT_EQ(toUtf8(c.path), toUtf8(onlyStart(recorder).argument));
        } else {
            EXPECT_TRUE(recorder.opened().empty()) << toUtf8(c.path);
        }
    }
}

TEST(ManualPath, LiesBesideTheProductFolder)
{
    struct {
        const char* sourceDir;
        bool composed;
        const char* expected;
    } cases[] = {
        {"d:\\BRAXTOLE", true, "d:\\manual\\manual.html"},
        {"c:\\Games\\Velmora\\BRAXTOLE", true, "c:\\Games\\Velmora\\manual\\manual.html"},
        // "ソ" and "表" end in the byte 0x5C: only a scan by characters keeps them.
        {"c:\\ソフト\\表\\BRAXTOLE", true, "c:\\ソフト\\表\\manual\\manual.html"},
        {"c:\\ソ", true, "c:\\manual\\manual.html"},
        // Without a backslash there is no parent: the manual is looked for inside.
        {"BRAXTOLE", true, "BRAXTOLE\\manual\\manual.html"},
        {"表", true, "表\\manual\\manual.html"},
        {"", false, ""},
    };
    for (auto& c : cases) {
        resetEngine();
        StringCchCopyA(engine.sourceDir, kPathSize, c.sourceDir);
        char text[1024] = {};
        EXPECT_EQ(c.composed, composeManualPath(text, sizeof(text))) << toUtf8(c.sourceDir);
        if (c.composed) {
            EXPECT_EQ(toUtf8(c.expected), toUtf8(text)) << toUtf8(c.sourceDir);
        }
    }
    resetEngine();
}

} // namespace
