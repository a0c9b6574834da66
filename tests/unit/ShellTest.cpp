// The game, the readme and the manual handed to the real shell of the test
// prefix, which starts our recorder in place of the viewers and the game.
// The test process runs elevated, as the programs do.
#include "ExpectedBox.h"
#include "MessageBoxWatcher.h"
#include "Owners.h"
#include "ProgramTexts.h"
#include "SetupCommands.h"
#include "Shell.h"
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
        GetCurrentDirectoryA(MAX_PATH, savedFolder);
        // Trail byte 0x5C in "ソ" and "表": a byte-wise scan would split them.
        folder = makeTempFolder("velmora shell ソフト表");
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(savedFolder);
        removeTree(folder);
    }

    void setFolder(char* field, const std::string& path)
    {
        StringCchCopyA(field, kPathSize, path.c_str());
    }

    std::string folder;
    char savedFolder[MAX_PATH] = {};
    // The game as start-up found it: not installed, no source.
    Installation installation = {};
    // Without a dialog its boxes stand alone on the test's thread.
    DialogInterface voice;
};

TEST_F(Shell, OpenWithShellHandsTheLongFormOfAShortPath)
{
    std::string longPath = folder + "\\a rather long document name.txt";
    ASSERT_TRUE(writeFile(longPath, "readme"));
    char shortPath[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameA(longPath.c_str(), shortPath, MAX_PATH));
    ASSERT_NE(toUtf8(longPath), toUtf8(shortPath)) << "the prefix gives no 8.3 names";

    ShellRecorder recorder;
    EXPECT_TRUE(openWithShell(shortPath, "", voice));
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
    bool opened = openWithShell(shortPath, "", voice);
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
    setFolder(installation.folder, install);
    setFolder(installation.source, source);

    struct {
        bool installed;
        std::string expected;
    } cases[] = {
        {false, source + "\\readme.txt"},
        {true, install + "\\readme.txt"},
    };
    for (auto& c : cases) {
        ShellRecorder recorder;
        installation.installed = c.installed;
        EXPECT_TRUE(openReadme(installation, voice)) << c.installed;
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
        setFolder(installation.folder, install);
        setFolder(installation.source, disc + "\\BRAXTOLE");
        installation.installed = true;
        installation.type = InstallType::whole;

        cases = {
            {"game", [this] { return startGame(testProduct(), installation, voice); },
             install + "\\braxtole.exe", install + "\\braxtole.exe", "", install},
            {"readme", [this] { return openReadme(installation, voice); },
             ShellRecorder::programPath(), install + "\\readme.txt", install + "\\readme.txt",
             folder},
            {"manual",
             [this] {
                 // As the Manual button composes and opens it.
                 char manual[kPathSize];
                 return composeManualPath(installation.source, manual, sizeof(manual)) &&
                        openWithShell(manual, "", voice);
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
        installation.installed = true;
        setFolder(installation.folder, c.installDir);
        ShellRecorder recorder;
        MessageBoxWatcher watcher;
        EXPECT_FALSE(startGame(testProduct(), installation, voice));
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
        EXPECT_EQ(c.started, openWithShell(c.path.c_str(), "", voice)) << toUtf8(c.path);
        if (c.started) {
            EXPECT_EQ(toUtf8(c.path), toUtf8(onlyStart(recorder).argument));
        } else {
            EXPECT_TRUE(recorder.opened().empty()) << toUtf8(c.path);
        }
    }
}

// The manual beside the source's product folder; a path that does not fit
// the caller's buffer is refused.
TEST(ManualPath, LiesBesideTheProductFolder)
{
    struct {
        const char* source;
        size_t capacity;
        bool composed;
        const char* expected;
    } cases[] = {
        {"d:\\BRAXTOLE", 1024, true, "d:\\manual\\manual.html"},
        {"c:\\Games\\Velmora\\BRAXTOLE", 1024, true, "c:\\Games\\Velmora\\manual\\manual.html"},
        // "ソ" and "表" end in the byte 0x5C: only a scan by characters keeps them.
        {"c:\\ソフト\\表\\BRAXTOLE", 1024, true, "c:\\ソフト\\表\\manual\\manual.html"},
        {"c:\\ソ", 1024, true, "c:\\manual\\manual.html"},
        // Without a backslash there is no parent: the manual is looked for inside.
        {"BRAXTOLE", 1024, true, "BRAXTOLE\\manual\\manual.html"},
        {"表", 1024, true, "表\\manual\\manual.html"},
        {"", 1024, false, ""},
        // d:\manual\manual.html and its terminator take 22 bytes.
        {"d:\\BRAXTOLE", 22, true, "d:\\manual\\manual.html"},
        {"d:\\BRAXTOLE", 21, false, ""},
        // The source alone does not fit.
        {"d:\\BRAXTOLE", 8, false, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.source) + " in " + std::to_string(c.capacity));
        char text[1024];
        memset(text, '#', sizeof(text));
        EXPECT_EQ(c.composed, composeManualPath(c.source, text, c.capacity));
        if (c.composed) {
            EXPECT_EQ(toUtf8(c.expected), toUtf8(text));
        }
        // Nothing is written past the caller's buffer.
        if (c.capacity < sizeof(text)) {
            EXPECT_EQ('#', text[c.capacity]);
        }
    }
}

} // namespace
