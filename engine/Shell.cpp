// Handing the game, its readme and its manual to the shell. Both programs run
// as administrator; what they start runs with the signed-in user's rights
// only, since a game planted in an install folder that users may write to
// would otherwise run with the administrator's.
#include "Shell.h"
#include "Owners.h"
#include "ShellLibrary.h"
#include "Texts.h"

#include <exdisp.h>
#include <objbase.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <strsafe.h>

namespace {

const char kReadmeName[] = "readme.txt";
// A command line composed for CreateProcess: an association's command with
// one path in it fits many times over.
const int kCommandSize = 2048;

enum class Launch { started, notStarted, refused };

struct BstrKind {
    typedef BSTR Handle;
    static Handle none() { return nullptr; }
    static void close(Handle text) { shellFreeString(text); }
};
typedef Owner<BstrKind> Bstr;

// A token that cannot be read counts as elevated: nothing shows otherwise.
bool elevated(HANDLE token)
{
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

KernelHandle processToken(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        token = nullptr;
    return KernelHandle(token);
}

bool processElevated()
{
    KernelHandle token = processToken(GetCurrentProcess());
    return !token.valid() || elevated(token.get());
}

// The desktop shell runs with the signed-in user's token, unless it was
// itself started elevated (a system without split administrator tokens, a
// shell restarted as administrator): its ShellExecute would then hand on
// the administrator's rights as well.
bool desktopShellUnelevated()
{
    HWND desktop = GetShellWindow();
    DWORD processId = 0;
    if (!desktop || !GetWindowThreadProcessId(desktop, &processId) || processId == 0)
        return false;
    KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.valid())
        return false;
    KernelHandle token = processToken(process.get());
    return token.valid() && !elevated(token.get());
}

// Zeroed rather than through VariantInit, which would make oleaut32 an
// import of both programs for a field set to VT_EMPTY.
VARIANT textVariant(BSTR text)
{
    VARIANT value = {};
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

// The desktop shell's own ShellExecute, reached through the view of its
// desktop window: the shell's process starts the file.
bool startThroughDesktopShell(const wchar_t* file, const wchar_t* parameters,
                              const wchar_t* folder)
{
    ComPtr<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IShellWindows, reinterpret_cast<void**>(windows.put()))))
        return false;
    VARIANT desktopLocation = {};
    desktopLocation.vt = VT_I4;
    desktopLocation.lVal = CSIDL_DESKTOP;
    VARIANT noRoot = {};
    long window = 0;
    ComPtr<IDispatch> desktop;
    // S_FALSE: no desktop window was found.
    if (windows->FindWindowSW(&desktopLocation, &noRoot, SWC_DESKTOP, &window,
                              SWFO_NEEDDISPATCH, desktop.put()) != S_OK ||
        !desktop.valid())
        return false;

    ComPtr<IServiceProvider> services;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> viewObject;
    ComPtr<IShellFolderViewDual> folderView;
    ComPtr<IDispatch> application;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(desktop->QueryInterface(IID_IServiceProvider,
                                       reinterpret_cast<void**>(services.put()))) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                      reinterpret_cast<void**>(browser.put()))) ||
        FAILED(browser->QueryActiveShellView(view.put())) || !view.valid() ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                   reinterpret_cast<void**>(viewObject.put()))) ||
        FAILED(viewObject->QueryInterface(IID_IShellFolderViewDual,
                                          reinterpret_cast<void**>(folderView.put()))) ||
        FAILED(folderView->get_Application(application.put())) || !application.valid() ||
        FAILED(application->QueryInterface(IID_IShellDispatch2,
                                           reinterpret_cast<void**>(shell.put()))))
        return false;

    Bstr fileText(shellAllocString(file));
    Bstr parameterText(shellAllocString(parameters));
    Bstr folderText(shellAllocString(folder));
    Bstr verb(shellAllocString(L"open"));
    if (!fileText.valid() || !parameterText.valid() || !folderText.valid() || !verb.valid())
        return false;
    VARIANT show = {};
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return SUCCEEDED(shell->ShellExecute(fileText.get(), textVariant(parameterText.get()),
                                         textVariant(folderText.get()), textVariant(verb.get()),
                                         show));
}

// The signed-in user's own token, which the system links to the elevated
// one of a split administrator, as a primary token a process can start
// with. Invalid when the process holds none, or only one with the
// administrator's rights.
KernelHandle limitedPrimaryToken()
{
    KernelHandle own = processToken(GetCurrentProcess());
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (!own.valid() ||
        !GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof(linked), &size))
        return KernelHandle();
    KernelHandle linkedToken(linked.LinkedToken);
    if (elevated(linkedToken.get()))
        return KernelHandle();
    // The linked token comes as an impersonation token; CreateProcessAsUser
    // takes a primary one.
    HANDLE primary = nullptr;
    if (!DuplicateTokenEx(linkedToken.get(),
                          TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                              TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                          nullptr, SecurityImpersonation, TokenPrimary, &primary))
        primary = nullptr;
    return KernelHandle(primary);
}

bool appendText(wchar_t* buffer, size_t capacity, const wchar_t* text)
{
    return SUCCEEDED(StringCchCatW(buffer, capacity, text));
}

bool appendQuoted(wchar_t* buffer, size_t capacity, const wchar_t* text)
{
    return appendText(buffer, capacity, L"\"") && appendText(buffer, capacity, text) &&
           appendText(buffer, capacity, L"\"");
}

// The extension of the file a path names, with its dot; null for none.
const wchar_t* extensionOf(const wchar_t* path)
{
    const wchar_t* extension = nullptr;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            extension = nullptr;
        else if (*p == L'.')
            extension = p;
    }
    return extension;
}

// A program starts itself; any other file starts the program its type names.
bool isProgram(const wchar_t* path)
{
    const wchar_t* extension = extensionOf(path);
    return extension && (CompareStringOrdinal(extension, -1, L".exe", -1, TRUE) == CSTR_EQUAL ||
                         CompareStringOrdinal(extension, -1, L".com", -1, TRUE) == CSTR_EQUAL);
}

// The command the file types give for opening the document: its %1 (or %L)
// stands for the path, its %* for the parameters; a command that names no
// path gets it at its end. False when the type has no command or the
// command does not fit: nothing could start then.
bool composeOpenCommand(wchar_t* command, size_t capacity, const wchar_t* path,
                        const wchar_t* parameters)
{
    const wchar_t* extension = extensionOf(path);
    if (!extension)
        return false;
    wchar_t stored[kCommandSize];
    DWORD storedSize = ARRAYSIZE(stored);
    if (shellAssocQueryString(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, extension, L"open", stored,
                              &storedSize) != S_OK)
        return false;
    wchar_t expanded[kCommandSize];
    DWORD expandedLength = ExpandEnvironmentStringsW(stored, expanded, ARRAYSIZE(expanded));
    if (expandedLength == 0 || expandedLength > ARRAYSIZE(expanded))
        return false;

    command[0] = L'\0';
    bool pathPlaced = false;
    bool quoted = false;
    for (const wchar_t* p = expanded; *p; ++p) {
        bool fits = true;
        wchar_t next = p[0] == L'%' ? p[1] : L'\0';
        if (next == L'1' || next == L'0' || next == L'L' || next == L'l') {
            // Inside the command's own quotes the path goes in bare.
            fits = quoted ? appendText(command, capacity, path)
                          : appendQuoted(command, capacity, path);
            pathPlaced = true;
            ++p;
        } else if (next == L'*') {
            fits = appendText(command, capacity, parameters);
            ++p;
        } else if ((next >= L'2' && next <= L'9') || next == L'I' || next == L'i') {
            // Further arguments and the item list: this start has none.
            ++p;
        } else {
            if (*p == L'"')
                quoted = !quoted;
            wchar_t single[2] = {*p, L'\0'};
            fits = appendText(command, capacity, single);
        }
        if (!fits)
            return false;
    }
    if (!pathPlaced &&
        !(appendText(command, capacity, L" ") && appendQuoted(command, capacity, path)))
        return false;
    return true;
}

bool tokenRefused(DWORD error)
{
    return error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_BAD_IMPERSONATION_LEVEL ||
           error == ERROR_BAD_TOKEN_TYPE;
}

Launch startWithToken(HANDLE token, const wchar_t* program, wchar_t* command,
                      const wchar_t* folder)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessAsUserW(token, program, command, nullptr, nullptr, FALSE, 0, nullptr,
                              folder, &startup, &started))
        return tokenRefused(GetLastError()) ? Launch::refused : Launch::notStarted;
    KernelHandle process(started.hProcess);
    KernelHandle thread(started.hThread);
    return Launch::started;
}

// Starts a program (the game) or opens a document with the rights of the
// signed-in user, in the process's current folder. Refused when the
// process runs as administrator and no way is found to start it with less.
Launch launch(const char* path, const char* parameters)
{
    ComApartment apartment;
    if (!apartment.usable())
        return Launch::notStarted;

    // The shell gets the long form of a path given with 8.3 components. A
    // path that cannot be converted (a file not there, a form too long for
    // the buffer) goes over as it came: the buffer holds nothing usable then.
    char longPath[kPathSize];
    DWORD length = GetLongPathNameA(path, longPath, sizeof(longPath));
    const char* target = (length > 0 && length < sizeof(longPath)) ? longPath : path;

    if (!processElevated()) {
        // The shell gives its empty folder the process's current one. It
        // answers a value above 32 only when it started something: a
        // missing file, no program for its type or a refused start give 32
        // or less.
        HINSTANCE started = shellExecute(nullptr, "open", target, parameters, "",
                                         SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(started) > 32 ? Launch::started : Launch::notStarted;
    }

    // A file not there starts nothing, whichever way is taken; the viewer of
    // a document would start all the same.
    if (GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES)
        return Launch::notStarted;
    wchar_t file[kPathSize];
    wchar_t folder[kPathSize];
    wchar_t wideParameters[kCommandSize];
    DWORD folderLength = GetCurrentDirectoryW(ARRAYSIZE(folder), folder);
    if (!fromSystemCodePage(target, file, ARRAYSIZE(file)) ||
        !fromSystemCodePage(parameters, wideParameters, ARRAYSIZE(wideParameters)) || folderLength == 0 ||
        folderLength >= ARRAYSIZE(folder))
        return Launch::notStarted;

    if (desktopShellUnelevated() && startThroughDesktopShell(file, wideParameters, folder))
        return Launch::started;

    KernelHandle token = limitedPrimaryToken();
    if (!token.valid())
        return Launch::refused;
    wchar_t command[kCommandSize] = L"";
    if (isProgram(file)) {
        if (!appendQuoted(command, ARRAYSIZE(command), file) ||
            (wideParameters[0] && !(appendText(command, ARRAYSIZE(command), L" ") &&
                                    appendText(command, ARRAYSIZE(command), wideParameters))))
            return Launch::notStarted;
        return startWithToken(token.get(), file, command, folder);
    }
    if (!composeOpenCommand(command, ARRAYSIZE(command), file, wideParameters))
        return Launch::notStarted;
    return startWithToken(token.get(), nullptr, command, folder);
}

} // namespace

bool openWithShell(const char* path, const char* parameters, UserInterface& ui)
{
    Launch result = launch(path, parameters);
    if (result == Launch::refused)
        ui.warn(UserText(kTextNotStartedAsAdministrator, systemText(path)));
    return result == Launch::started;
}

bool startGame(const Product& product, const Installation& installation, UserInterface& ui)
{
    // The game finds its data through its current folder, which every way
    // of starting it passes on from the process's own.
    SetCurrentDirectoryA(installation.folder);

    // A path that does not fit names another file: nothing is started, and
    // the name alone says which file that was.
    const char* game = product.mainFiles.entry(kSlotGame) ? product.mainFiles.entry(kSlotGame) : "";
    char path[kPathSize];
    bool composed = joinPath(path, sizeof(path), installation.folder, game);
    Launch result = composed ? launch(path, "") : Launch::notStarted;
    if (result == Launch::started)
        return true;
    if (result == Launch::refused)
        ui.warn(UserText(kTextNotStartedAsAdministrator, systemText(path)));
    else
        ui.warn(UserText(kTextGameNotStarted, systemText(composed ? path : game)));
    return false;
}

bool openReadme(const Installation& installation, UserInterface& ui)
{
    const char* folder = installation.installed ? installation.folder : installation.source;
    char path[kPathSize];
    if (!joinPath(path, sizeof(path), folder, kReadmeName))
        return false;
    return openWithShell(path, "", ui);
}
