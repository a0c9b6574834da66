#include "ProgressView.h"
#include "StatusWindow.h"
#include "SystemLibraries.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string systemFolder()
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

// Full path of the loaded module of that name, lower case; empty when none is loaded.
std::string loadedFrom(const char* name)
{
    HMODULE module = GetModuleHandleA(name);
    if (!module)
        return "";
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return lower(path);
}

} // namespace

// The status line's clock is the kernel's count: the multimedia timer's
// library brought the audio compression manager into every copy run.
TEST(SystemLibraries, TheProgressClockLoadsNoLibrary)
{
    StatusWindow host;
    ASSERT_EQ("", loadedFrom("winmm.dll")) << "loaded before the progress view ran";
    ProgressView view;
    view.start(host.window());
    Progress progress;
    progress.begin(100);
    progress.enter(JobPhase::copying);
    progress.startFile("grd.pac");
    progress.add(40);
    view.paint(host.window(), progress.read());
    view.stop(host.window(), false);
    // The view did read its clock: it painted the file's frame.
    EXPECT_EQ(0u, host.textOf(IDC_STATUS).find("grd.pac")) << toUtf8(host.textOf(IDC_STATUS));
    EXPECT_EQ("", loadedFrom("winmm.dll"));
    EXPECT_EQ("", loadedFrom("msacm32.dll"));
}

TEST(SystemLibraries, ProgressBarClassComesFromTheSystemFolderByFullPath)
{
    ASSERT_TRUE(registerProgressBarClass());
    EXPECT_EQ(lower(systemFolder() + "\\comctl32.dll"), loadedFrom("comctl32.dll"));
    HWND bar = CreateWindowExA(0, "msctls_progress32", "", 0, 0, 0, 100, 10, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(nullptr, bar);
    SendMessageA(bar, 0x401 /* PBM_SETRANGE */, 0, MAKELPARAM(0, 1000));
    SendMessageA(bar, 0x402 /* PBM_SETPOS */, 640, 0);
    EXPECT_EQ(640, SendMessageA(bar, 0x408 /* PBM_GETPOS */, 0, 0));
    DestroyWindow(bar);
}
