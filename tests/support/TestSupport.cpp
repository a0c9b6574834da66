/*
 * Helpers the tests share: conversion between code page 932, the run's system code page, UTF-16
 * and UTF-8; file, folder and registry access for preparing and checking an install's record and
 * journal; shortcut reading; and short polling waits. Most helpers report failure through a return
 * value or a marker string such as "<missing>" or "<type N>" rather than failing the test, so
 * callers compare text. writeRecord is the one helper that asserts.
 */
#include "TestSupport.h"
#include "Messages.h"
#include "OptionsDialog.h"
#include "ProductTables.h"


#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <shellapi.h>
#include <objbase.h>
#include <shlobj.h>
#include <strsafe.h>
#include <tlhelp32.h>

std::string toUtf8(const std::string& cp932)
{
    // The converter fails on zero length, so an empty string is returned as it is.
    if (cp932.empty())
        return cp932;
    int wide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(),
                                   static_cast<int>(cp932.size()), nullptr, 0);
    // When the bytes are not valid code page 932, the text is returned with printable ASCII kept
    // and every other byte written as \xNN; for example, bytes 0x41 0x81 become A\x81, so a
    // failure message still shows them.
    if (wide <= 0) {
        std::string escaped;
        for (unsigned char c : cp932) {
            char hex[8];
            if (c >= 0x20 && c < 0x7F) {
                escaped += static_cast<char>(c);
            } else {
                StringCchPrintfA(hex, ARRAYSIZE(hex), "\\x%02X", c);
                escaped += hex;
            }
        }
        return escaped;
    }
    // The second call drops MB_ERR_INVALID_CHARS because the bytes were already checked; wide
    // counts UTF-16 units, so no terminator is written or kept.
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), &text[0], wide);
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], size, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> toUtf8(const std::vector<std::string>& cp932)
{
    std::vector<std::string> utf8;
    for (const std::string& text : cp932)
        utf8.push_back(toUtf8(text));
    return utf8;
}

std::set<std::string> toUtf8(const std::set<std::string>& cp932)
{
    std::set<std::string> utf8;
    for (const std::string& text : cp932)
        utf8.insert(toUtf8(text));
    return utf8;
}

namespace {

// A size of 0 means the conversion failed, and the result is then empty rather than partial.
std::wstring toWide(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                            size);
    return wide;
}

std::string fromWide(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    // With WC_NO_BEST_FIT_CHARS, a character the code page lacks becomes the default character
    // instead of a look-alike, which lets holds notice it; UTF-8 accepts no such flag.
    DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), &text[0],
                            size, nullptr, nullptr);
    return text;
}

// True when the code page of the run holds the name exactly.
bool holds(const std::wstring& name)
{
    // The round trip gives back the same name only when no character was replaced; a Thai name
    // under code page 932, for example, comes back as default characters and differs.
    return toWide(CP_ACP, fromWide(CP_ACP, name)) == name;
}

} // namespace

std::string asShown(const std::string& systemText)
{
    // Decodes system-code-page text and re-encodes it as code page 932; characters that 932 lacks
    // become its default character.
    return fromWide(932, toWide(CP_ACP, systemText));
}

std::wstring wideFrom932(const std::string& cp932)
{
    return toWide(932, cp932);
}

std::wstring wideFromSystem(const std::string& systemText)
{
    return toWide(CP_ACP, systemText);
}

std::string toUtf8(const std::wstring& wide)
{
    return fromWide(CP_UTF8, wide);
}

unsigned codePageOfRun()
{
    char value[16] = {};
    // When VELMORA_CODE_PAGE is unset, the run counts as code page 932; a value that is not a
    // number gives 0 from strtoul.
    if (GetEnvironmentVariableA("VELMORA_CODE_PAGE", value, sizeof(value)) == 0)
        return 932;
    return static_cast<unsigned>(strtoul(value, nullptr, 10));
}

std::string programUnderTest(const char* unixPath)
{
    std::string path = fromUnix(unixPath);
    unsigned codePage = codePageOfRun();
    if (codePage == 932)
        return path;
    // update.exe: update_system_cp.exe or update_utf8.exe beside it.
    size_t extension = path.rfind(".exe");
    return path.substr(0, extension) + (codePage == 65001 ? "_utf8" : "_system_cp") +
           path.substr(extension);
}

FixtureNames fixtureNames()
{
    const struct {
        const wchar_t* program;
        const wchar_t* install;
    } candidates[] = {
        {L"ソフト表", L"表示"},
        // Code page 1252 and code page 932 share only a few signs beyond ASCII.
        {L"Spiele §1", L"Daten ±30°"},
    };
    // The first pair whose two names the run's code page both hold is returned, converted to that
    // code page; when no pair fits, plain ASCII names keep the tests running.
    for (const auto& names : candidates) {
        if (holds(names.program) && holds(names.install))
            return {fromWide(CP_ACP, names.program), fromWide(CP_ACP, names.install)};
    }
    return {"program", "install"};
}

std::wstring nameOutsideTheCodePage()
{
    // The programs' code page, which is not the tests' own in the run of
    // code page 65001 (their manifest asks for it).
    if (codePageOfRun() == 65001)
        return std::wstring();
    // Thai ("game"): in none of the other code pages of the runs.
    const std::wstring name = L"\x0E40\x0E01\x0E21";
    // An empty result tells the caller that no such name exists for this run.
    return holds(name) ? std::wstring() : name;
}

const Product& testProduct()
{
    // The product is made once, on the first call, and every later call shares it; made is kept
    // only so that makeProduct runs once.
    static Product product;
    static bool made = makeProduct(productTables(), &product);
    (void)made;
    return product;
}

Installation startupInstallation(SourceSearch search)
{
    return findInstallation(testProduct(), search);
}

std::string reportText(const Report& report)
{
    if (report.kind == Report::none)
        return std::string();
    wchar_t composed[kComposedTextSize];
    composeText(report.text(), composed, ARRAYSIZE(composed));
    return toUtf8(std::wstring(composed));
}

std::string makeTempFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + name;
    // Any folder already at that path is removed first, so the folder starts empty.
    removeTree(path);
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

void removeTree(const std::string& path)
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // SHFileOperationA takes a list ending in two nulls: the appended one plus the terminator
    // c_str adds.
    std::string from = path + '\0';
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // These flags keep the shell from showing any dialog during the delete.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
}

bool writeFile(const std::string& path, const std::string& content)
{
    // CREATE_ALWAYS truncates an existing file, so the file ends up holding exactly content.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                        nullptr);
    CloseHandle(file);
    // A short write counts as failure even when WriteFile succeeded.
    return ok && written == content.size();
}

std::string readFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened reads as "<missing>", which callers such as
    // ShellRecorder::opened compare against; an empty file reads as an empty string.
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char chunk[65536];
    DWORD got = 0;
    // Reads 64 KiB at a time until a read fails or returns nothing.
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0)
        content.append(chunk, got);
    CloseHandle(file);
    return content;
}

bool fileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string testDrivesFolder()
{
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA("VELMORA_TEST_DRIVES", value, MAX_PATH);
    // Empty when VELMORA_TEST_DRIVES is unset, because the buffer starts zeroed.
    return value;
}

std::string programFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    // The folder of the test executable, without the trailing backslash.
    return text.substr(0, text.find_last_of('\\'));
}

namespace {

const char kMakerKey[] = "SOFTWARE\\TALWICK";
const char kJournalRoot[] = "SOFTWARE";
const char kJournalValue[] = "TALWICK Velmora journal";

} // namespace

void deleteRecordKeys()
{
    // Each step ignores failure, so keys or values that are already gone do no harm; RegDeleteKeyA
    // fails on a key with subkeys, so the record key is removed before the maker key.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath);
    HKEY root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJournalRoot, 0, KEY_SET_VALUE, &root) == ERROR_SUCCESS) {
        RegDeleteValueA(root, kJournalValue);
        RegCloseKey(root);
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMakerKey);
}

std::string storedJournal()
{
    HKEY maker;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJournalRoot, 0, KEY_READ, &maker) != ERROR_SUCCESS)
        return "<missing>";
    char data[16384] = {};
    DWORD type = 0, size = sizeof(data) - 1;
    LONG status = RegQueryValueExA(maker, kJournalValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(maker);
    if (status != ERROR_SUCCESS)
        return "<missing>";
    // A REG_BINARY value returns its bytes, nulls included; any other type becomes "<type N>", for
    // example "<type 1>" for REG_SZ. One byte of the buffer is held back, so a value above 16383
    // bytes fails the query and reads as "<missing>".
    return type == REG_BINARY ? std::string(data, size) : "<type " + std::to_string(type) + ">";
}

bool journalStored()
{
    // A value of another type still counts as stored, because "<type N>" differs from the marker.
    return storedJournal() != "<missing>";
}

bool storeJournal(const std::string& text)
{
    HKEY maker;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJournalRoot, 0, KEY_SET_VALUE, &maker) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(maker, kJournalValue, 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size()));
    RegCloseKey(maker);
    return status == ERROR_SUCCESS;
}

bool makerKeyExists()
{
    return keyExists(kMakerKey);
}

std::vector<std::string> filesOfARunIn(const std::string& folder)
{
    std::vector<std::string> left;
    for (const std::string& name : folderContents(folder)) {
        // Keeps names ending in .~old or .~new that have at least one character before the suffix:
        // a.~old is kept, while .~old alone is not.
        bool suffixed = name.size() > 5 && (name.compare(name.size() - 5, 5, ".~old") == 0 ||
                                            name.compare(name.size() - 5, 5, ".~new") == 0);
        if (suffixed)
            left.push_back(name);
    }
    return left;
}

void writeRecord(const std::string& installDir, const std::string& sourceDir, DWORD type)
{
    HKEY key;
    // On failure, ASSERT_EQ returns from this function and leaves the values unwritten.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(installDir.c_str()),
                   static_cast<DWORD>(installDir.size() + 1));
    RegSetValueExA(key, "CD", 0, REG_SZ, reinterpret_cast<const BYTE*>(sourceDir.c_str()),
                   static_cast<DWORD>(sourceDir.size() + 1));
    RegSetValueExA(key, "InstType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
    RegCloseKey(key);
}

bool keyExists(const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool recordExists()
{
    return keyExists(registryKeyPath);
}

RecordValue readRecordValue(const char* name)
{
    RecordValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    BYTE data[1024];
    DWORD size = sizeof(data);
    // A value larger than 1024 bytes fails the query and reads as absent, with type REG_NONE.
    if (RegQueryValueExA(key, name, nullptr, &value.type, data, &size) == ERROR_SUCCESS) {
        value.present = true;
        value.data.assign(reinterpret_cast<const char*>(data), size);
    } else {
        value.type = REG_NONE;
    }
    RegCloseKey(key);
    return value;
}

std::string recordText(const char* name)
{
    RecordValue value = readRecordValue(name);
    if (!value.present)
        return "<missing>";
    if (value.type != REG_SZ)
        return "<type " + std::to_string(value.type) + ">";
    // The string is cut at its first null, which also drops the terminator that the stored size
    // includes.
    return value.data.substr(0, value.data.find('\0'));
}

std::string fromUnix(const char* path)
{
    // For example, /tmp/a becomes Z:\tmp\a.
    std::string text = std::string("Z:") + path;
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

std::string temporaryFolder()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return temp;
}

std::string commonPrograms()
{
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, path);
    return path;
}

std::string pattern(size_t size, int seed, size_t step, size_t period)
{
    std::string data(size, '\0');
    // Byte i is seed + i*step + i/period truncated to 8 bits: with seed 1, step 3 and period 100,
    // byte 2 is 7 and byte 100 is 302, stored as 46.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + i * step + i / period);
    return data;
}

FILETIME fileTime(WORD year, WORD month, WORD day, WORD hour)
{
    SYSTEMTIME system = {};
    system.wYear = year;
    system.wMonth = month;
    system.wDay = day;
    system.wHour = hour;
    FILETIME time;
    // Minutes, seconds and milliseconds stay zero, and the fields are taken as UTC, since
    // SystemTimeToFileTime applies no time-zone conversion.
    SystemTimeToFileTime(&system, &time);
    return time;
}

Times readTimes(const std::string& path)
{
    Times times = {};
    // Opening for attributes only, with every kind of sharing, lets the times be read while
    // another handle holds the file; a path that cannot be opened leaves all three times zero.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    GetFileTime(file, &times.created, &times.accessed, &times.written);
    CloseHandle(file);
    return times;
}

bool setTimes(const std::string& path, const Times& times)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    bool ok = SetFileTime(file, &times.created, &times.accessed, &times.written) != FALSE;
    CloseHandle(file);
    return ok;
}

bool sameTime(const FILETIME& a, const FILETIME& b)
{
    return CompareFileTime(&a, &b) == 0;
}

std::set<std::string> folderContents(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        // The . and .. entries are left out, and the set orders names by byte value.
        if (name != "." && name != "..")
            names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::vector<std::string> mainListNames()
{
    std::vector<std::string> names;
    // The list ends at its null entry, and the entry at kSlotGame is replaced by gameExecutable.
    for (int i = 0; mainFileList[i]; ++i)
        names.push_back(i == kSlotGame ? gameExecutable : mainFileList[i]);
    return names;
}

std::vector<std::string> everyListedName()
{
    std::vector<std::string> names = mainListNames();
    for (int i = 0; extraFileList[i]; ++i)
        names.push_back(extraFileList[i]);
    return names;
}

int threadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    // The snapshot lists the threads of every process, so each one is checked against this
    // process's id.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

LinkProperties readLink(const std::string& path)
{
    return readLink(wideFromSystem(path));
}

LinkProperties readLink(const std::wstring& path)
{
    LinkProperties link;
    CoInitialize(nullptr);
    IShellLinkA* shellLink = nullptr;
    IPersistFile* file = nullptr;
    // Each step runs only when the one before it succeeded, so nothing is read from the shortcut
    // when any of them fails.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shellLink))) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        char text[1024] = {};
        shellLink->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
        link.target = text;
        text[0] = '\0';
        shellLink->GetWorkingDirectory(text, sizeof(text));
        link.workingFolder = text;
        // The marker is set in advance, so a call that leaves the buffer untouched shows as
        // "<unread>".
        strcpy(text, "<unread>");
        shellLink->GetDescription(text, sizeof(text));
        link.description = text;
        strcpy(text, "<unread>");
        shellLink->GetArguments(text, sizeof(text));
        link.arguments = text;
        shellLink->GetHotkey(&link.hotkey);
        link.loaded = true;
    }
    if (file)
        file->Release();
    if (shellLink)
        shellLink->Release();
    CoUninitialize();
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        // The show command is read straight from the file's bytes at offset 0x3C, not through the
        // shell link interface; if the seek or read fails, the field keeps its earlier value.
        if (SetFilePointer(handle, 0x3C, nullptr, FILE_BEGIN) == 0x3C)
            ReadFile(handle, &link.showCommand, sizeof(DWORD), &got, nullptr);
        CloseHandle(handle);
    }
    return link;
}

const MenuShortcut kMenuShortcuts[3] = {
    {"Velmora.lnk", "braxtole.exe"},
    {"README.lnk", "readme.txt"},
    {"アンインストール.lnk", "uninst.exe"},
};

// Starts a program of the host, as a standard user may run one beside the
// game, in folder. Wine gives such a program no process handle: a caller
// waits for what it makes. False when host programs cannot be started here.
bool startOnHost(const char* program, std::string commandLine, const std::string& folder)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // commandLine is taken by value because CreateProcessA may write into its command-line buffer.
    if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process))
        return false;
    // The process is not waited for: both handles are closed straight away, and null ones are
    // skipped.
    for (HANDLE handle : {process.hThread, process.hProcess}) {
        if (handle)
            CloseHandle(handle);
    }
    return true;
}

bool isLink(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Any reparse point counts as a link, junctions included.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Waits until path is a link, or until nothing stands there.
bool waitForLink(const std::string& path, bool present)
{
    // Polls every 10 ms for up to kWaitMs; when present is false, the path must be gone entirely,
    // not merely stop being a link.
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitMs; Sleep(10)) {
        bool there = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (present ? isLink(path) : !there)
            return true;
    }
    return false;
}
