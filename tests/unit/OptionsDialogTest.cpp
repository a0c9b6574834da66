// The install-options dialog built from its real template, worked through its
// buttons, with the engine read back after each press.
#include "OptionsDialog.h"
#include "ProductTables.h"
#include "ProgramTexts.h"
#include "SetupEngine.h"
#include "TestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEngine();
        initializeEngineAsStartup();
        savedSizes[0] = requiredSizes[0];
    }
    void TearDown() override
    {
        if (dialog)
            DestroyWindow(dialog);
        requiredSizes[0] = savedSizes[0];
        resetEngine();
    }

    // Modeless, so the test keeps its thread; the procedure is the same one
    // the Install command runs modally.
    void open()
    {
        dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_OPTIONS),
                                    nullptr, optionsDialogProc, 0);
        ASSERT_NE(nullptr, dialog);
    }
    void press(int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
    bool ticked(int id)
    {
        return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    std::string sizeText()
    {
        char text[64] = {};
        GetDlgItemTextA(dialog, IDC_OPT_SIZE, text, sizeof(text));
        return text;
    }
    std::string templateSizeText()
    {
        HWND fresh = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_OPTIONS),
                                        nullptr, plainProc, 0);
        char text[64] = {};
        GetDlgItemTextA(fresh, IDC_OPT_SIZE, text, sizeof(text));
        DestroyWindow(fresh);
        return text;
    }
    static INT_PTR CALLBACK plainProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

    HWND dialog = nullptr;
    DWORD savedSizes[1] = {};
};

TEST_F(Options, OpeningTicksBoxesByFlagsAndChangesNothing)
{
    struct {
        BYTE grd, mus, vic;
    } cases[] = {
        {1, 1, 1},
        {0, 1, 0},
        // Only 1 selects: a box with flag 2 is left as the template has it.
        {2, 0, 1},
    };
    for (auto& c : cases) {
        engine.selection[kSlotGrd] = c.grd;
        engine.selection[kSlotMus] = c.mus;
        engine.selection[kSlotVic] = c.vic;
        engine.setInstallPlan(InstallType::withoutUninstaller, 0, 11);
        engine.setRequiredMegabytes(777);
        optionsResult = 99;
        open();
        EXPECT_TRUE(ticked(IDC_OPT_BASE));
        EXPECT_EQ(c.grd == 1, ticked(IDC_OPT_GRD));
        EXPECT_EQ(c.mus == 1, ticked(IDC_OPT_MUS));
        EXPECT_EQ(c.vic == 1, ticked(IDC_OPT_VIC));
        EXPECT_EQ(0, optionsResult);
        EXPECT_EQ(toUtf8(templateSizeText()), toUtf8(sizeText()));
        EXPECT_EQ(c.grd, engine.selection[kSlotGrd]);
        EXPECT_EQ(InstallType::withoutUninstaller, engine.installType);
        EXPECT_EQ(11, engine.rangeEnd);
        EXPECT_EQ(777u, engine.requiredMegabytes);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof(caption));
        EXPECT_EQ(toUtf8(setuptext::kOptionsCaption), toUtf8(caption));
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(Options, BoxesSetFlagsAndTheSpaceTheyNeed)
{
    // Presses in order, from every box ticked; the state after the last one.
    struct {
        std::vector<int> presses;
        BYTE grd, mus, vic;
        int size;
    } cases[] = {
        {{IDC_OPT_GRD}, 0, 1, 1, 1100},
        {{IDC_OPT_GRD, IDC_OPT_MUS, IDC_OPT_VIC}, 0, 0, 0, 140},
        {{IDC_OPT_MUS, IDC_OPT_MUS}, 1, 1, 1, 2300},
        {{IDC_OPT_VIC}, 1, 1, 0, 1560},
        {{IDC_OPT_MUS, IDC_OPT_VIC}, 1, 0, 0, 1340},
    };
    for (auto& c : cases) {
        resetEngine();
        initializeEngineAsStartup();
        open();
        for (int id : c.presses)
            press(id);
        EXPECT_EQ(c.grd, engine.selection[kSlotGrd]) << c.size;
        EXPECT_EQ(c.mus, engine.selection[kSlotMus]) << c.size;
        EXPECT_EQ(c.vic, engine.selection[kSlotVic]) << c.size;
        EXPECT_EQ(c.size, computeOptionsSize());
        EXPECT_EQ(static_cast<DWORD>(c.size), engine.requiredMegabytes);
        EXPECT_EQ(static_cast<DWORD>(c.size), requiredSizes[0]);
        EXPECT_EQ(std::to_string(c.size) + "M", sizeText());
        // The boxes leave the install plan alone.
        EXPECT_EQ(InstallType::none, engine.installType);
        EXPECT_EQ(9999, engine.rangeEnd);
        // The base box is ticked and greyed: it is always installed.
        EXPECT_TRUE(ticked(IDC_OPT_BASE));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_OPT_BASE)));
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(Options, TypeButtonFlipsBetweenTheWholeListAndAllButTheUninstaller)
{
    // A plan of type 1 in effect before: the first press still selects type 2.
    engine.setInstallPlan(InstallType::withoutUninstaller, 0, 11);
    engine.selection[kSlotMus] = 0;
    open();
    struct {
        int result;
        InstallType type;
        LONG end;
    } presses[] = {
        {1, InstallType::whole, 9999},
        {0, InstallType::withoutUninstaller, 11},
        {1, InstallType::whole, 9999},
    };
    for (auto& p : presses) {
        press(IDC_OPT_TYPE);
        EXPECT_EQ(p.result, optionsResult);
        EXPECT_EQ(p.type, engine.installType);
        EXPECT_EQ(0, engine.rangeFirst);
        EXPECT_EQ(p.end, engine.rangeEnd);
        EXPECT_EQ(1500u, engine.requiredMegabytes);
        EXPECT_EQ("1500M byte", sizeText());
        // The type button leaves the option flags alone.
        EXPECT_EQ(0, engine.selection[kSlotMus]);
        EXPECT_EQ(1, engine.selection[kSlotGrd]);
    }
}

TEST_F(Options, LastControlUsedDecidesTheSpace)
{
    open();
    press(IDC_OPT_TYPE);
    press(IDC_OPT_VIC);
    EXPECT_EQ(1560u, engine.requiredMegabytes);
    EXPECT_EQ("1560M", sizeText());
    press(IDC_OPT_TYPE);
    EXPECT_EQ(1500u, engine.requiredMegabytes);
    EXPECT_EQ("1500M byte", sizeText());
    // The box's sum stays where the boxes put it.
    EXPECT_EQ(1560u, requiredSizes[0]);
}

TEST_F(Options, OnlyOkAndCancelEndTheDialog)
{
    open();
    ShowWindow(dialog, SW_SHOW);
    press(IDC_OPT_GRD);
    press(IDC_OPT_TYPE);

    // Escape and the close box both arrive as IDCANCEL.
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(1, optionsResult);

    press(IDC_OPT_CANCEL);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(kOptionsCancelled, optionsResult);
    // Changes made before the cancel stay.
    EXPECT_EQ(0, engine.selection[kSlotGrd]);
    EXPECT_EQ(InstallType::whole, engine.installType);
    EXPECT_EQ(1500u, engine.requiredMegabytes);

    DestroyWindow(dialog);
    open();
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(0, optionsResult);
    press(IDC_OPT_OK);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(0, optionsResult);
}

} // namespace
