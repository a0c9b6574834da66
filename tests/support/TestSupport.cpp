#include "TestSupport.h"
#include "ProductTables.h"
#include "SetupEngine.h"

#include <new>
#include <shellapi.h>
#include <strsafe.h>

void resetEngine()
{
    engine.release();
    engine.~SetupEngine();
    new (&engine) SetupEngine();
}

void initializeEngineAsStartup()
{
    mainFileList[slotGame] = gameExecutable;
    engine.initialize(mainFileList, extraFileList, volumeLabelList, nullptr, nullptr, makerName,
                      gameTitle, shortName, requiredSizes[0]);
}

std::string makeTempFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + name;
    removeTree(path);
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

void removeTree(const std::string& path)
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::string from = path + '\0';
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
}

bool writeFile(const std::string& path, const std::string& content)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                        nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

std::string readFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char chunk[65536];
    DWORD got = 0;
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
    return value;
}

std::string programFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of('\\'));
}

void deleteRecordKeys()
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, registryKeyPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TALWICK");
}
