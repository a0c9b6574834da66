// The programs started from a folder that also holds DLLs someone placed
// there, named like libraries a program of this kind loads by name. Each
// planted DLL leaves a marker beside itself when it is loaded, and every
// name is given a native-first load order for the program, so Wine takes the
// planted copy whenever a search reaches the program's folder. The programs are driven
// through the windows that make libraries load; afterwards no marker may
// exist. A control program that loads the same names by bare name proves
// that every planted DLL and its load order really take effect.
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using uidriver::MessageBoxInfo;
using uidriver::Program;

namespace {

// Libraries that Windows searches for in the program's folder first (they
// are not known DLLs) and that the program, or the system on its behalf,
// may load by name: the multimedia library, the progress bar and its
// theming, the folder picker's shell and COM helpers, the shell-link and
// shell launch helpers.
// Not planted: the known DLLs (kernel32, user32, gdi32, advapi32, shell32,
// ole32, oleaut32, shlwapi, imm32, ...), which Windows always takes from the
// system folder but Wine, which has no known DLLs, would take from beside
// the program while it resolves the import table; and version.dll, which
// Wine's own user32 imports, so Wine maps it before the program's first
// instruction. Neither case can be told apart from a fault of the program
// here, and neither is one on Windows.
const char* const kPlantedNames[] = {
    "winmm.dll",     "comctl32.dll",   "uxtheme.dll",     "dwmapi.dll",
    "msimg32.dll",   "riched20.dll",   "propsys.dll",     "profapi.dll",
    "cryptbase.dll", "sspicli.dll",    "secur32.dll",     "userenv.dll",
    "wtsapi32.dll",  "cfgmgr32.dll",   "apphelp.dll",     "dbghelp.dll",
    "netapi32.dll",  "mpr.dll",        "linkinfo.dll",    "ntshrui.dll",
    "cscapi.dll",    "shdocvw.dll",    "browseui.dll",    "ieframe.dll",
    "urlmon.dll",    "wininet.dll",    "iertutil.dll",    "oleacc.dll",
    "dwrite.dll",    "windowscodecs.dll", "wintrust.dll", "ntmarta.dll",
    "uiautomationcore.dll", "actxprxy.dll", "explorerframe.dll", "sxs.dll",
    "winspool.drv",
};

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// The other dialog-class windows of the process; null until one is shown.
HWND waitForOtherDialog(DWORD processId, HWND except)
{
    for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
        for (HWND window : uidriver::topLevelWindows(processId, "#32770")) {
            if (window != except && IsWindowVisible(window))
                return window;
        }
        Sleep(50);
    }
    return nullptr;
}

class PlantedLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTempFolder("planted libraries");
        std::string library = fromUnix(PLANTED_LIBRARY);
        for (const char* name : kPlantedNames)
            ASSERT_TRUE(CopyFileA(library.c_str(), (folder + "\\" + name).c_str(), FALSE)) << name;
    }

    void TearDown() override
    {
        for (const std::string& program : programs)
            RegDeleteTreeA(HKEY_CURRENT_USER, appDefaultsKey(program).c_str());
        removeTree(folder);
    }

    static std::string appDefaultsKey(const std::string& program)
    {
        return "Software\\Wine\\AppDefaults\\" + program;
    }

    // Gives the planted names a native-first load order for that program.
    // Wine takes a process's WINEDLLOVERRIDES from the environment of its
    // loader, which a Windows parent cannot change, so the test uses Wine's
    // per-program key: it applies to that program alone, for its whole run.
    bool preferPlanted(const std::string& program)
    {
        programs.push_back(program);
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, (appDefaultsKey(program) + "\\DllOverrides").c_str(),
                            0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        bool ok = true;
        for (const char* name : kPlantedNames) {
            std::string module = name;
            if (module.size() > 4 && module.compare(module.size() - 4, 4, ".dll") == 0)
                module.resize(module.size() - 4);
            static const char order[] = "native,builtin";
            ok = ok && RegSetValueExA(key, module.c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(order), sizeof(order)) ==
                           ERROR_SUCCESS;
        }
        RegCloseKey(key);
        return ok;
    }

    // Copies a program of the build tree into the folder; its path there.
    std::string copyIn(const char* unixPath)
    {
        std::string source = fromUnix(unixPath);
        std::string name = fileNameOf(source);
        std::string target = folder + "\\" + name;
        if (!CopyFileA(source.c_str(), target.c_str(), FALSE) || !preferPlanted(name))
            return std::string();
        return target;
    }

    // The planted libraries that were loaded, by their markers.
    std::vector<std::string> loaded() const
    {
        std::vector<std::string> names;
        for (const char* name : kPlantedNames) {
            if (fileExists(folder + "\\" + name + ".loaded"))
                names.push_back(name);
        }
        return names;
    }

    // Runs a program of the folder to its end without a window of its own.
    DWORD runToEnd(const std::string& program, const std::string& arguments)
    {
        Program run;
        DWORD exitCode = 0xDEAD;
        EXPECT_TRUE(run.start(program, folder, arguments)) << program;
        EXPECT_TRUE(run.waitForExit(kWaitMs, exitCode)) << program << " did not end";
        return exitCode;
    }

    std::string folder;
    std::vector<std::string> programs;
};

TEST_F(PlantedLibraries, LoadedByBareNameEachRunsItsOwnCode)
{
    std::string control = copyIn(PLANTED_CONTROL);
    ASSERT_FALSE(control.empty());
    std::string arguments;
    for (const char* name : kPlantedNames)
        arguments += std::string(arguments.empty() ? "" : " ") + name;
    EXPECT_EQ(0u, runToEnd(control, arguments));
    EXPECT_EQ(std::size(kPlantedNames), loaded().size()) << "loaded: " << joined(loaded());
}

// The program's own code after start-up in one process: the progress-bar
// class, the folder picker, a shortcut and a program started through the
// shell. Start-up's restriction keeps every planted library out; without it
// the system takes at least one of them from the program's folder, so the
// restriction is what makes the difference.
TEST_F(PlantedLibraries, CodeAfterStartUpLoadsNoneAndOnlyTheRestrictionKeepsThemOut)
{
    std::string probe = copyIn(LIBRARY_PROBE);
    ASSERT_FALSE(probe.empty());

    EXPECT_EQ(0u, runToEnd(probe, ""));
    EXPECT_TRUE(loaded().empty()) << "loaded: " << joined(loaded());

    EXPECT_EQ(0u, runToEnd(probe, "unrestricted"));
    EXPECT_FALSE(loaded().empty());
}

// update.exe shows its dialog, answers Update without an installation
// record with its warning, and ends on Cancel.
TEST_F(PlantedLibraries, UpdateLoadsNoneOfThem)
{
    deleteRecordKeys();
    std::string update = copyIn(UPDATE_EXE);
    ASSERT_FALSE(update.empty());

    Program program;
    ASSERT_TRUE(program.start(update, folder));
    HWND dialog = uidriver::waitForWindow(program.id(), "#32770", "Velmora Updata", kWaitMs);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_UPDATE));
    MessageBoxInfo box;
    ASSERT_TRUE(uidriver::waitForMessageBox(program.id(), kWaitMs, box));
    EXPECT_EQ(toUtf8(kConfirmCaption), toUtf8(box.caption));
    ASSERT_TRUE(uidriver::answerMessageBox(box.window, IDOK));
    ASSERT_TRUE(uidriver::waitForWindowGone(box.window, kWaitMs));
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    DWORD exitCode = 0xDEAD;
    ASSERT_TRUE(program.waitForExit(kWaitMs, exitCode));
    // No record: the update had nothing to update.
    EXPECT_EQ(1605u, exitCode);

    EXPECT_TRUE(loaded().empty()) << "loaded: " << joined(loaded());
}

#ifdef SETUP_EXE
// setup.exe shows the setup layout with its progress bar, opens the folder
// picker and the install-options dialog, and ends on its quit button.
TEST_F(PlantedLibraries, SetupLoadsNoneOfThem)
{
    deleteRecordKeys();
    std::string setup = copyIn(SETUP_EXE);
    ASSERT_FALSE(setup.empty());

    Program program;
    ASSERT_TRUE(program.start(setup, folder));
    HWND dialog = uidriver::waitForWindow(program.id(), "#32770", nullptr, kWaitMs);
    ASSERT_NE(nullptr, dialog);
    ASSERT_NE(nullptr, GetDlgItem(dialog, IDC_PROGRESS));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_BROWSE));
    HWND picker = waitForOtherDialog(program.id(), dialog);
    ASSERT_NE(nullptr, picker);
    PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(uidriver::waitForWindowGone(picker, kWaitMs));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDC_INSTALL));
    HWND options = waitForOtherDialog(program.id(), dialog);
    ASSERT_NE(nullptr, options);
    EXPECT_EQ(toUtf8(setuptext::kOptionsCaption), toUtf8(uidriver::windowText(options)));
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_CANCEL));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));

    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    DWORD exitCode = 0xDEAD;
    ASSERT_TRUE(program.waitForExit(kWaitMs, exitCode));
    // Quit without installing.
    EXPECT_EQ(1602u, exitCode);

    EXPECT_TRUE(loaded().empty()) << "loaded: " << joined(loaded());
}
#endif

} // namespace
