#include "SetupEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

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

// The DLL names in the import table of a PE file, read from the file itself.
std::vector<std::string> importedLibraries(const std::string& path)
{
    std::vector<std::string> names;
    std::string image = readFile(path);
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return names;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    auto sections = IMAGE_FIRST_SECTION(nt);
    auto offsetOf = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    size_t offset = offsetOf(importRva);
    if (importRva == 0 || offset == 0)
        return names;
    for (auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset);
         entry->Name != 0; ++entry)
        names.push_back(lower(image.data() + offsetOf(entry->Name)));
    return names;
}

} // namespace

TEST(SystemLibraries, TimerComesFromTheSystemFolderByFullPath)
{
    DWORD before = GetTickCount();
    DWORD now = elapsedMilliseconds();
    DWORD after = GetTickCount();
    EXPECT_EQ(lower(systemFolder() + "\\winmm.dll"), loadedFrom("winmm.dll"));
    // Both count from the system's start; the kernel's count steps coarsely.
    EXPECT_LE(static_cast<LONG>(before - now), 100);
    EXPECT_LE(static_cast<LONG>(now - after), 100);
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

// Every DLL a program imports is one that Windows always loads from its own
// folder, so none can be planted beside the program.
TEST(SystemLibraries, ProgramsImportOnlyLibrariesKnownToTheSystem)
{
    const std::set<std::string> known = {"kernel32.dll", "user32.dll",   "gdi32.dll",
                                         "advapi32.dll", "shell32.dll",  "ole32.dll",
                                         "oleaut32.dll", "shlwapi.dll",  "comdlg32.dll",
                                         "msvcrt.dll"};
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const struct {
        std::string path;
        bool required;
    } programs[] = {
        {self, true},
        {programFolder() + "\\..\\update.exe", true},
        {programFolder() + "\\..\\setup.exe", false},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.path);
        if (!program.required && !fileExists(program.path))
            continue;
        std::vector<std::string> imports = importedLibraries(program.path);
        EXPECT_FALSE(imports.empty());
        for (const std::string& name : imports)
            EXPECT_TRUE(known.count(name)) << name;
    }
}
