// setup.exe driven like a user under Wine: a copy of the real program beside
// a BRAXTOLE folder holding the game's files, its buttons pressed, the
// options dialog worked and every message box answered through the window
// driver; then the install folder, the record and the start menu read back.
// The shell's viewers and the game are our recorder (support/ShellRecorder.h).
#include "ExpectedBox.h"
#include "FaultCampaign.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupInstallation.h"
#include "ShellRecorder.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <string>
#include <vector>

using namespace campaign;
using namespace setuptext;
using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {

// The states of the setup layout while the install worker runs; the others
// are the campaign's.
const Buttons kWorkerRunning = {true, false, false, false, false, false, false, "中断"};
const Buttons kAbortRequested = {false, false, false, false, false, false, false, "中断"};

int progressPosition(HWND dialog)
{
    DWORD_PTR position = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG,
                        5000, &position);
    return static_cast<int>(position);
}

// A game source beside a copy of setup.exe, in folders whose names go beyond
// ASCII (under code page 932 with the trail byte 0x5C); the default install
// folder and the start menu kept clean.
class SetupProgram : public SetupInstallation {
protected:
    SetupProgram() : SetupInstallation("velmora-setup-e2e", fixtureNames().program)
    {
        // The game is the recorder: Play shows what the shell started.
        gameProgram = ShellRecorder::programPath();
    }
    void SetUp() override
    {
        SetupInstallation::SetUp();
        if (HasFatalFailure())
            return;
        CreateDirectoryA((programFolder + "\\manual").c_str(), nullptr);
        ASSERT_TRUE(writeFile(programFolder + "\\manual\\manual.html", "<html></html>"));
    }

    // The one message box the program shows next, checked and answered.
    void expectBox(const ExpectedBox& expected, int answer)
    {
        MessageBoxInfo box;
        EXPECT_TRUE(answerBox(setup, expected, answer, &box));
        // The setup layout owns every box of the install and the uninstall,
        // and its thread makes them, the install worker's included.
        EXPECT_EQ(dialog, box.owner) << toUtf8(expected.text);
        EXPECT_EQ(GetWindowThreadProcessId(dialog, nullptr), box.thread) << toUtf8(expected.text);
    }

    // Every attempt a user has to end the program, none of which may end it
    // while the install worker runs.
    void tryToClose()
    {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(dialog, WM_COMMAND, IDC_QUIT, 0);
        uidriver::pressButton(dialog, IDCANCEL);
    }

    void expectStillRunning()
    {
        DWORD code = 0;
        EXPECT_FALSE(setup.waitForExit(1000, code)) << "the program ended under its install";
        EXPECT_TRUE(IsWindowVisible(dialog));
    }
};

TEST_F(SetupProgram, InstallsWithDefaultOptionsAndUninstallsAfterwards)
{
    start();
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    EXPECT_EQ(toUtf8(kDefaultInstallDir), toUtf8(uidriver::controlText(dialog, IDC_INSTALL_PATH)));

    HWND options = openOptions();
    ASSERT_NE(nullptr, options);
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_OK));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));

    MessageBoxInfo question;
    ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, question));
    EXPECT_TRUE(waitForButtons(dialog, kWorkerRunning));
    expectBox({folderQuestion(kDefaultInstallDir), kConfirmCaption, MB_YESNO}, IDYES);

    MessageBoxInfo done;
    ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, done));
    EXPECT_EQ(toUtf8(kCompleted), toUtf8(uidriver::controlText(dialog, IDC_STATUS)));
    EXPECT_EQ(1000, progressPosition(dialog));
    expectBox({kCompleted, kEndCaption, MB_OK}, IDOK);

    EXPECT_TRUE(waitForButtons(dialog, kInstalled));
    EXPECT_EQ("", toUtf8(uidriver::controlText(dialog, IDC_STATUS)));

    // Every file of the main list, byte for byte.
    for (const std::string& name : mainListNames()) {
        std::string installed = std::string(kDefaultInstallDir) + "\\" + name;
        EXPECT_EQ(readFile(sourceFolder + "\\" + name), readFile(installed)) << name;
    }

    // The record: two texts with their terminator and one byte more, and the
    // install type the untouched options left.
    RecordValue dir = readRecordValue("Dir");
    RecordValue cd = readRecordValue("CD");
    RecordValue type = readRecordValue("InstType");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), dir.type);
    EXPECT_EQ(strlen(kDefaultInstallDir) + 2, dir.data.size());
    EXPECT_EQ(toUtf8(kDefaultInstallDir), toUtf8(dir.data.c_str()));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), cd.type);
    EXPECT_EQ(sourceFolder.size() + 2, cd.data.size());
    EXPECT_EQ(toUtf8(sourceFolder), toUtf8(cd.data.c_str()));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type.type);
    EXPECT_EQ(4u, type.data.size());
    EXPECT_EQ(std::string(4, '\0'), type.data);

    std::string menu = commonPrograms() + "\\TALWICK\\Velmora";
    for (auto& s : kMenuShortcuts) {
        LinkProperties shortcut = readLink(wideFromSystem(menu) + L"\\" + wideFrom932(s.link));
        EXPECT_STRCASEEQ((std::string(kDefaultInstallDir) + "\\" + s.file).c_str(),
                         shortcut.target.c_str())
            << s.link;
        EXPECT_STRCASEEQ(kDefaultInstallDir, shortcut.workingFolder.c_str()) << s.link;
    }

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, kCodeDone));

    // A later start finds the installation and uninstalls it.
    start();
    EXPECT_TRUE(waitForButtons(dialog, kInstalled));
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UNINSTALL));
    expectBox({kUninstallQuestion, kConfirmCaption, MB_YESNO}, IDYES);
    expectBox({kUninstalled, kEndCaption, MB_OK}, IDOK);
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    for (const std::string& name : mainListNames())
        EXPECT_FALSE(fileExists(std::string(kDefaultInstallDir) + "\\" + name)) << name;
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(fileExists(menu));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, kCodeDone));
}

// Every label of the setup layout and of the options as the templates hold
// it: a dialog of the ANSI functions loses every character that the
// system's code page lacks.
TEST_F(SetupProgram, LayoutAndOptionsShowTheirLabels)
{
    struct Label {
        int id;
        const char* text;
    };
    const Label layoutLabels[] = {
        {IDC_TITLE_LABEL, "Velmora　セットアップ"},
        {IDC_INSTALL, "インストール"},
        {IDC_PLAY, "ゲーム開始"},
        {IDC_UNINSTALL, "アンインストール"},
        {IDC_README, "Readme を読む"},
        {IDC_MANUAL, "マニュアル"},
        {IDCANCEL, "終了"},
        {IDC_FOLDER_FRAME, "インストール先フォルダ"},
        {IDC_BROWSE, "参照..."},
    };
    const Label optionLabels[] = {
        {IDC_OPT_PROMPT, "インストールするデータを選んでください。"},
        {IDC_OPT_FRAME, "インストールする項目"},
        {IDC_OPT_BASE, "ゲーム本体（必須）"},
        {IDC_OPT_GRD, "グラフィックデータ（約1200MB）"},
        {IDC_OPT_MUS, "音楽データ（約220MB）"},
        {IDC_OPT_VIC, "ボイスデータ（約740MB）"},
        {IDC_OPT_SIZE_LABEL, "必要な空き容量："},
        {IDC_OPT_SIZE, "－"},
        {IDC_OPT_TYPE, "インストール方法の切り替え"},
        {IDC_OPT_OK, "OK"},
        {IDC_OPT_CANCEL, "キャンセル"},
    };
    start();
    for (const Label& label : layoutLabels) {
        EXPECT_EQ(toUtf8(label.text), toUtf8(uidriver::controlText(dialog, label.id)))
            << label.id;
    }
    HWND options = openOptions();
    ASSERT_NE(nullptr, options);
    for (const Label& label : optionLabels) {
        EXPECT_EQ(toUtf8(label.text), toUtf8(uidriver::controlText(options, label.id)))
            << label.id;
    }
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_CANCEL));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, kCodeCancelled));
}

// Folders whose names the system's code page cannot hold are refused by the
// name the system has for them: the program's own folder at start-up,
// before any dialog, and a folder chosen in the picker, which leaves the
// install folder as it was. Their ANSI form would name another folder.
TEST_F(SetupProgram, FoldersTheCodePageCannotHoldAreRefusedByName)
{
    std::wstring name = nameOutsideTheCodePage();
    if (name.empty())
        GTEST_SKIP() << "the code page of the run holds every name";
    std::wstring folder = wideFromSystem(root) + L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    struct {
        const char* what;
        bool startedThere;
        const char* followingText;
    } cases[] = {
        {"the program's folder", true, foldertext::kProgramFolderUnusable},
        {"the folder picker's choice", false, foldertext::kChosenFolderUnusable},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.startedThere) {
            std::wstring copy = folder + L"\\setup.exe";
            ASSERT_TRUE(CopyFileW(wideFromSystem(exe).c_str(), copy.c_str(), FALSE));
            ASSERT_TRUE(setup.start(copy));
        } else {
            start();
            ASSERT_TRUE(pickInFolderPicker(setup, dialog, folder));
        }
        MessageBoxInfo box;
        ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, box));
        EXPECT_EQ(toUtf8("確認"), toUtf8(box.caption));
        std::wstring expected = folder + wideFrom932(c.followingText);
        EXPECT_TRUE(box.wideText == expected)
            << toUtf8(box.wideText) << "\nexpected: " << toUtf8(expected);
        if (c.startedThere) {
            EXPECT_TRUE(uidriver::topLevelWindows(setup.id(), "#32770", kCaption).empty());
        }
        ASSERT_TRUE(uidriver::answerMessageBox(box.window, IDOK));
        ASSERT_TRUE(uidriver::waitForWindowGone(box.window, kWaitMs));
        if (!c.startedThere) {
            EXPECT_EQ(kDefaultInstallDir, uidriver::controlText(dialog, IDC_INSTALL_PATH));
            ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
        }
        EXPECT_TRUE(endsWithCode(setup, c.startedThere ? kCodeFailed : kCodeCancelled));
    }
}

TEST_F(SetupProgram, OptionsShowTheirSpaceAndDecideWhatIsInstalled)
{
    start();
    HWND options = openOptions();
    ASSERT_NE(nullptr, options);
    for (int id : {IDC_OPT_BASE, IDC_OPT_GRD, IDC_OPT_MUS, IDC_OPT_VIC})
        EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(options, id), BM_GETCHECK, 0, 0)) << id;

    // Each press and the text it leaves in the space display.
    struct {
        int button;
        const char* shown;
    } presses[] = {
        {IDC_OPT_GRD, "1100M"},
        {IDC_OPT_TYPE, "1500M byte"},
        {IDC_OPT_MUS, "880M"},
        {IDC_OPT_MUS, "1100M"},
        {IDC_OPT_TYPE, "1500M byte"},
    };
    for (auto& p : presses) {
        ASSERT_TRUE(uidriver::pressButton(options, p.button));
        DWORD start = GetTickCount();
        while (uidriver::controlText(options, IDC_OPT_SIZE) != p.shown &&
               GetTickCount() - start < kWaitMs)
            Sleep(20);
        EXPECT_EQ(p.shown, toUtf8(uidriver::controlText(options, IDC_OPT_SIZE))) << p.button;
    }

    // Escape and Cancel: only the button ends the dialog, and nothing starts.
    PostMessageA(options, WM_COMMAND, IDCANCEL, 0);
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(options));
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_CANCEL));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));
    MessageBoxInfo unexpected;
    EXPECT_FALSE(uidriver::waitForMessageBox(setup.id(), 1000, unexpected))
        << describeBoxes({unexpected});
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));

    // The flags outlive the cancelled dialog; the type toggle starts afresh:
    // two presses give type 1, which leaves out the uninstaller.
    options = openOptions();
    ASSERT_NE(nullptr, options);
    EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(options, IDC_OPT_GRD), BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(options, IDC_OPT_MUS), BM_GETCHECK, 0, 0));
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_TYPE));
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_TYPE));
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_OK));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));

    expectBox({folderQuestion(kDefaultInstallDir), kConfirmCaption, MB_YESNO}, IDYES);
    expectBox({kCompleted, kEndCaption, MB_OK}, IDOK);
    EXPECT_TRUE(waitForButtons(dialog, kInstalled));

    for (const std::string& name : mainListNames()) {
        bool left = name == "grd.pac" || name == "uninst.exe";
        EXPECT_EQ(!left, fileExists(std::string(kDefaultInstallDir) + "\\" + name)) << name;
    }
    DWORD type = 1;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&type), 4), readRecordValue("InstType").data);
}

TEST_F(SetupProgram, AbortMidCopyRollsBackAndNothingEndsTheProgramMeanwhile)
{
    // Large enough that the copy is still running when the abort lands.
    ASSERT_NO_FATAL_FAILURE(makeSparseSource("grd.pac", 1536LL << 20));
    start();
    HWND options = openOptions();
    ASSERT_NE(nullptr, options);
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_OK));

    // The worker runs and waits for the folder answer: no copy to abort yet.
    MessageBoxInfo question;
    ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, question));
    tryToClose();
    uidriver::pressButton(dialog, IDC_INSTALL);
    expectStillRunning();
    EXPECT_EQ(nullptr, uidriver::waitForWindow(setup.id(), "#32770", kOptionsCaption, 500))
        << "Install/Abort opened the options again";
    expectBox({folderQuestion(kDefaultInstallDir), kConfirmCaption, MB_YESNO}, IDYES);

    // Wait until the large file is being copied.
    ASSERT_TRUE(waitForStatus("grd.pac"));
    std::string status = uidriver::controlText(dialog, IDC_STATUS);
    // The file's name and a frame of the turning spinner.
    EXPECT_TRUE(status == "grd.pac ｜" || status == "grd.pac ／" || status == "grd.pac ―" ||
                status == "grd.pac ＼")
        << toUtf8(status);
    tryToClose();
    expectStillRunning();
    EXPECT_LT(progressPosition(dialog), 1000);

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
    // Once pressed, the abort button stays disabled until the worker ends:
    // still so while the failure message waits.
    EXPECT_TRUE(waitForButtons(dialog, kAbortRequested));
    MessageBoxInfo failure;
    ASSERT_TRUE(uidriver::waitForMessageBox(setup.id(), kWaitMs, failure));
    EXPECT_TRUE(buttonsAre(dialog, kAbortRequested)) << describeButtons(dialog);

    expectBox({kFailed, kConfirmCaption, MB_OK}, IDOK);
    EXPECT_TRUE(waitForButtons(dialog, kNotInstalled));
    EXPECT_LT(progressPosition(dialog), 1000);

    for (const std::string& name : mainListNames())
        EXPECT_FALSE(fileExists(std::string(kDefaultInstallDir) + "\\" + name)) << name;
    EXPECT_FALSE(recordExists());
    EXPECT_FALSE(fileExists(commonPrograms() + "\\TALWICK\\Velmora"));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, kCodeCancelled));
}

TEST_F(SetupProgram, ReadmeAndManualReachTheShellFromTheSource)
{
    ShellRecorder recorder;
    start();
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_README));
    ASSERT_EQ(1u, recorder.waitFor(1, kWaitMs).size());
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_MANUAL));
    auto opened = recorder.waitFor(2, kWaitMs);
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ(toUtf8(sourceFolder + "\\readme.txt"), toUtf8(opened[0].argument));
    EXPECT_EQ(toUtf8(programFolder + "\\manual\\manual.html"), toUtf8(opened[1].argument));
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, kCodeCancelled));
}

// With a record, the readme comes from the install folder, the manual from
// beside the recorded source folder, and Play starts the game in its folder
// and ends the program; each runs without the administrator's rights.
TEST_F(SetupProgram, InstalledGameIsPlayedAndItsDocumentsOpened)
{
    std::string install = root + "\\" + fixtureNames().install;
    CreateDirectoryA(install.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(ShellRecorder::programPath().c_str(),
                          (install + "\\braxtole.exe").c_str(), FALSE));
    ASSERT_TRUE(writeFile(install + "\\readme.txt", "installed readme"));
    std::string discManual = testDrivesFolder() + "\\d\\manual";
    CreateDirectoryA(discManual.c_str(), nullptr);
    ASSERT_TRUE(writeFile(discManual + "\\manual.html", "<html></html>"));

    struct {
        std::string recordedSource;
        std::string manual;
    } cases[] = {
        {sourceFolder, programFolder + "\\manual\\manual.html"},
        {"d:\\BRAXTOLE", "d:\\manual\\manual.html"},
    };
    for (auto& c : cases) {
        writeRecord(install, c.recordedSource, 2);
        ShellRecorder recorder;
        start();
        EXPECT_TRUE(waitForButtons(dialog, kInstalled));
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_README));
        ASSERT_EQ(1u, recorder.waitFor(1, kWaitMs).size());
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_MANUAL));
        ASSERT_EQ(2u, recorder.waitFor(2, kWaitMs).size());
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_PLAY));
        auto opened = recorder.waitFor(3, kWaitMs);
        ASSERT_EQ(3u, opened.size());
        EXPECT_EQ(toUtf8(install + "\\readme.txt"), toUtf8(opened[0].argument));
        EXPECT_STRCASEEQ(c.manual.c_str(), opened[1].argument.c_str())
            << toUtf8(c.manual) << " opened as " << toUtf8(opened[1].argument);
        EXPECT_EQ(toUtf8(install + "\\braxtole.exe"), toUtf8(opened[2].program));
        EXPECT_EQ(toUtf8(install), toUtf8(opened[2].folder));
        // setup.exe runs elevated; none of them does.
        for (const auto& start : opened)
            EXPECT_EQ("limited", start.elevation) << toUtf8(start.program);
        EXPECT_TRUE(endsWithCode(setup, kCodeDone));
    }
    removeTree(discManual);
}

// The shell's folder dialog, worked with its own keys: from the pre-selected
// c:\Program Files one step up to the drive, whose root loses its backslash;
// a cancelled choice leaves the display.
TEST_F(SetupProgram, BrowseToADriveRootAndCancel)
{
    start();
    struct {
        std::vector<WPARAM> keys;
        int button;
        const char* shown;
    } cases[] = {
        {{VK_LEFT}, IDOK, "C:\\TALWICK\\BRAXTOLE"},
        {{VK_DOWN}, IDCANCEL, "C:\\TALWICK\\BRAXTOLE"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(uidriver::pressButton(dialog, IDC_BROWSE));
        HWND browser = nullptr;
        HWND tree = nullptr;
        DWORD start = GetTickCount();
        while (!tree && GetTickCount() - start < kWaitMs) {
            for (HWND window : uidriver::topLevelWindows(setup.id(), "#32770")) {
                if (window != dialog && IsWindowVisible(window))
                    browser = window;
            }
            if (browser)
                tree = FindWindowExA(browser, nullptr, "SysTreeView32", nullptr);
            Sleep(20);
        }
        ASSERT_NE(nullptr, tree);
        // The picker's title, the shell's static 0x3742.
        EXPECT_EQ(toUtf8("フォルダを選択してください"),
                  toUtf8(uidriver::controlText(browser, 0x3742)));
        Sleep(500);
        for (WPARAM key : c.keys) {
            PostMessageA(tree, WM_KEYDOWN, key, 0);
            PostMessageA(tree, WM_KEYUP, key, 0xC0000000);
        }
        Sleep(500);
        ASSERT_TRUE(uidriver::pressButton(browser, c.button));
        ASSERT_TRUE(uidriver::waitForWindowGone(browser, kWaitMs));
        DWORD shown = GetTickCount();
        while (uidriver::controlText(dialog, IDC_INSTALL_PATH) != c.shown &&
               GetTickCount() - shown < 5000)
            Sleep(20);
        EXPECT_STRCASEEQ(c.shown, uidriver::controlText(dialog, IDC_INSTALL_PATH).c_str())
            << toUtf8(uidriver::controlText(dialog, IDC_INSTALL_PATH));
    }
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    EXPECT_TRUE(endsWithCode(setup, kCodeCancelled));
}

} // namespace
