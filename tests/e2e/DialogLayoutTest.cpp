// The dialogs at the display scales of today's laptops: the real programs
// started in a prefix whose display has 144 or 192 dots per inch
// (VELMORA_DPI, scripts/lane-prefix.sh), their windows measured on the
// screen. Each dialog must be drawn at that DPI, not at 96 and stretched;
// every control inside the dialog, none over another, every label whole in
// its control, the setup layout's title as large as the scale makes it.
// Pictures of the dialogs are left in the build tree (dpi-pictures).
#include "ProgramTexts.h"
#include "SetupInstallation.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The DPI of the prefix the run is in.
int prefixDpi()
{
    const char* dpi = getenv("VELMORA_DPI");
    return dpi ? atoi(dpi) : 96;
}

// A setting of the program's manifest, as Windows reads it at the program's
// start: empty when the manifest has none.
std::wstring manifestSetting(const std::string& program, const wchar_t* schema,
                             const wchar_t* name)
{
    std::wstring path = wideFrom932(program);
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE)
        return L"<no manifest>";
    wchar_t value[128] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, schema, name, value, ARRAYSIZE(value), &written))
        value[0] = L'\0';
    ReleaseActCtx(context);
    return value;
}

std::string describe(const RECT& r)
{
    std::ostringstream text;
    text << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return text.str();
}

struct Control {
    HWND window;
    int id;
    std::string kind;  // the window class
    LONG style;
    RECT rect;         // in the dialog's client coordinates
    std::wstring text;
    std::string name() const
    {
        return "control " + std::to_string(id) + " \"" + toUtf8(text) + "\" " + describe(rect);
    }
    bool isGroupBox() const { return kind == "Button" && (style & 0xF) == BS_GROUPBOX; }
    bool isCheckBox() const { return kind == "Button" && (style & 0xF) == BS_AUTOCHECKBOX; }
    bool isPushButton() const
    {
        return kind == "Button" && ((style & 0xF) == BS_PUSHBUTTON || (style & 0xF) == BS_DEFPUSHBUTTON);
    }
};

BOOL CALLBACK collectControl(HWND window, LPARAM lParam)
{
    auto& list = *reinterpret_cast<std::pair<HWND, std::vector<Control>>*>(lParam);
    if (GetParent(window) != list.first || !IsWindowVisible(window))
        return TRUE;
    Control control = {};
    control.window = window;
    control.id = GetDlgCtrlID(window);
    char kind[64] = {};
    GetClassNameA(window, kind, sizeof(kind));
    control.kind = kind;
    control.style = GetWindowLongA(window, GWL_STYLE);
    GetWindowRect(window, &control.rect);
    MapWindowPoints(nullptr, list.first, reinterpret_cast<POINT*>(&control.rect), 2);
    control.text = uidriver::wideWindowText(window);
    list.second.push_back(control);
    return TRUE;
}

std::vector<Control> controlsOf(HWND dialog)
{
    std::pair<HWND, std::vector<Control>> list(dialog, {});
    EnumChildWindows(dialog, collectControl, reinterpret_cast<LPARAM>(&list));
    return list.second;
}

bool contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The dialogs' font, "ＭＳ Ｐゴシック" at 9 points, at the DPI.
HFONT dialogFont(int dpi)
{
    return CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF");
}

// Where the control's own drawing puts its label: a push button keeps a
// frame and a margin each side, a check box its box and a gap, a group box
// a margin at the start of its frame.
int labelRoom(const Control& control, int dpi)
{
    int width = control.rect.right - control.rect.left;
    if (control.isPushButton())
        return width - 2 * MulDiv(3, dpi, 96);
    if (control.isCheckBox())
        return width - MulDiv(13 + 4, dpi, 96);
    if (control.isGroupBox())
        return width - 2 * MulDiv(8, dpi, 96);
    return width;
}

// Every label measured in the dialog's font: the width it needs on one line,
// or, for a static that wraps, the height it needs at its control's width.
void expectLabelsWhole(const std::vector<Control>& controls, int dpi)
{
    HDC screen = GetDC(nullptr);
    HFONT font = dialogFont(dpi);
    HGDIOBJ previous = SelectObject(screen, font);
    for (const Control& control : controls) {
        if (control.text.empty() || control.id == IDC_TITLE_LABEL || control.id == IDC_TITLE_SHADOW)
            continue;
        bool wraps = control.kind == "Static" && (control.style & SS_TYPEMASK) == SS_LEFT;
        RECT needed = {0, 0, wraps ? control.rect.right - control.rect.left : 0, 0};
        DrawTextW(screen, control.text.c_str(), -1, &needed,
                  DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
        int height = control.rect.bottom - control.rect.top;
        if (wraps) {
            EXPECT_LE(needed.bottom, height) << control.name() << " needs " << needed.bottom
                                             << " pixels of height for its lines";
        } else {
            EXPECT_LE(needed.right, labelRoom(control, dpi))
                << control.name() << " needs " << needed.right << " pixels for its label";
            // A group box's label sits on its frame's top edge.
            if (!control.isGroupBox()) {
                EXPECT_LE(needed.bottom, height)
                    << control.name() << " needs " << needed.bottom << " pixels of height";
            }
        }
    }
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
}

// Controls that may share pixels: a group box and what it frames, and the
// title over its shadow, a pixel down and to the right.
bool mayOverlap(const Control& a, const Control& b)
{
    if (a.isGroupBox() && contains(a.rect, b.rect))
        return true;
    if (b.isGroupBox() && contains(b.rect, a.rect))
        return true;
    auto title = [](int id) { return id == IDC_TITLE_LABEL || id == IDC_TITLE_SHADOW; };
    return title(a.id) && title(b.id);
}

// What a dialog must be at the prefix's DPI, its picture saved as name.
void expectLaidOut(HWND dialog, const char* name)
{
    int dpi = prefixDpi();
    std::string folder = fromUnix(E2E_BUILD_DIR "/dpi-pictures");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string picture = folder + "\\" + name + "-" + std::to_string(dpi) + "dpi.bmp";
    // Shown is not yet painted: every control paints before the picture.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    uidriver::saveWindowImage(dialog, picture);
    SCOPED_TRACE("the dialog as it was: " + picture);

    RECT client = {};
    GetClientRect(dialog, &client);
    std::vector<Control> controls = controlsOf(dialog);
    ASSERT_FALSE(controls.empty());
    for (const Control& control : controls)
        EXPECT_TRUE(contains(client, control.rect))
            << control.name() << " reaches outside the dialog's " << describe(client);
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            RECT shared = {};
            if (IntersectRect(&shared, &controls[i].rect, &controls[j].rect) &&
                !mayOverlap(controls[i], controls[j]))
                ADD_FAILURE() << controls[i].name() << " overlaps " << controls[j].name();
        }
    }
    expectLabelsWhole(controls, dpi);
}

// The rows and columns of the control where its label's ink lies: pixels of
// the colour, as the screen shows them.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

Ink inkOf(HWND control, COLORREF colour)
{
    RECT frame = {};
    GetWindowRect(control, &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    Ink ink;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP image = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, image);
    if (image && BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY)) {
        GdiFlush();
        auto pixels = static_cast<const DWORD*>(bits);
        DWORD wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((pixels[y * width + x] & 0xFFFFFF) != wanted)
                    continue;
                if (ink.top < 0)
                    ink.top = y, ink.left = x, ink.right = x;
                ink.bottom = y;
                ink.left = x < ink.left ? x : ink.left;
                ink.right = x > ink.right ? x : ink.right;
            }
        }
    }
    SelectObject(memory, previous);
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ink;
}

class DialogLayout : public SetupInstallation {
protected:
    DialogLayout() : SetupInstallation("velmora-layout-e2e", fixtureNames().program) {}
    void TearDown() override
    {
        update.terminate();
        SetupInstallation::TearDown();
    }
    uidriver::Program update;
};

} // namespace

int main(int argc, char** argv)
{
    // The test measures in the screen's pixels, as the programs draw them;
    // a program that is not DPI-aware is given sizes at 96 DPI instead.
    SetProcessDPIAware();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Wine draws every program at the display's DPI, declared or not; Windows
// stretches a program that does not declare it. Both programs declare
// per-monitor awareness where Windows scales dialogs between monitors
// itself, and the system's DPI on the Windows before.
TEST(DpiAwareness, BothProgramsDeclareIt)
{
    for (const char* program : {UPDATE_EXE, SETUP_EXE}) {
        std::string path = programUnderTest(program);
        EXPECT_EQ(L"PerMonitorV2, System",
                  manifestSetting(path, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                  L"dpiAwareness"))
            << toUtf8(path);
        EXPECT_EQ(L"true",
                  manifestSetting(path, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                  L"dpiAware"))
            << toUtf8(path);
    }
}

TEST_F(DialogLayout, TheUpdateDialog)
{
    ASSERT_TRUE(update.start(programUnderTest(UPDATE_EXE)));
    HWND dialog = uidriver::waitForWindow(update.id(), "#32770", updatetext::kCaption, kWaitMs);
    ASSERT_NE(nullptr, dialog);
    expectLaidOut(dialog, "update-dialog");
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    DWORD code = 0;
    EXPECT_TRUE(update.waitForExit(kWaitMs, code));
}

TEST_F(DialogLayout, TheSetupLayoutAndItsTitle)
{
    start();
    expectLaidOut(dialog, "setup-dialog");

    // The title's own font, white over its black shadow: as tall as the
    // dialog's scale makes it, and whole in its label.
    HWND title = GetDlgItem(dialog, IDC_TITLE_LABEL);
    ASSERT_NE(nullptr, title);
    RECT label = {};
    GetWindowRect(title, &label);
    int labelHeight = label.bottom - label.top;
    int labelWidth = label.right - label.left;
    Ink ink;
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitMs; Sleep(50)) {
        ink = inkOf(title, RGB(255, 255, 255));
        if (ink.height() > 0)
            break;
    }
    ASSERT_GT(ink.height(), 0) << "the title shows no white text in its label " << describe(label);
    EXPECT_GE(2 * ink.height(), labelHeight)
        << "the title's letters are " << ink.height() << " pixels tall in a label "
        << labelHeight << " pixels tall: drawn at 96 DPI";
    EXPECT_LT(ink.bottom, labelHeight - 1) << "the title's letters reach the label's foot";
    EXPECT_LT(ink.right, labelWidth - 1) << "the title's letters reach the label's end";

    HWND options = openOptions();
    ASSERT_NE(nullptr, options);
    expectLaidOut(options, "options-dialog");
    ASSERT_TRUE(uidriver::pressButton(options, IDC_OPT_CANCEL));
    ASSERT_TRUE(uidriver::waitForWindowGone(options, kWaitMs));
    ASSERT_TRUE(uidriver::pressButton(dialog, IDCANCEL));
    DWORD code = 0;
    EXPECT_TRUE(setup.waitForExit(kWaitMs, code));
}
