// Resource and control identifiers, by kind.
#pragma once

#define IDI_APP 104
#define IDD_UPDATE 105
#define IDD_OPTIONS 109
#define IDD_SETUP 110

// Main dialog (both layouts).
#define IDC_INSTALL 1000
#define IDC_PLAY 1001
#define IDC_QUIT 1002
#define IDC_BROWSE 1003
#define IDC_INSTALL_PATH 1004
#define IDC_PROGRESS 1005
#define IDC_README 1006
#define IDC_UPDATE 1008
#define IDC_QUESTION 1009
#define IDC_UNINSTALL 1014
#define IDC_TITLE_LABEL 1017
#define IDC_TITLE_SHADOW 1018
#define IDC_STATUS 1019
#define IDC_MANUAL 1020
#define IDC_ELAPSED 1021
// The setup layout's decorations. Ids of their own, not -1: a dialog with a
// static numbered 0xFFFF looks like a message box to the window driver.
#define IDC_FOLDER_FRAME 1040
#define IDC_BUTTON_RULE 1041

// Install options dialog.
#define IDC_OPT_SIZE 1011
#define IDC_OPT_OK 1012
#define IDC_OPT_CANCEL 1013
#define IDC_OPT_TYPE 1015
#define IDC_OPT_BASE 1020
#define IDC_OPT_GRD 1021
#define IDC_OPT_MUS 1022
#define IDC_OPT_VIC 1023
#define IDC_OPT_PROMPT 1042
#define IDC_OPT_FRAME 1043
#define IDC_OPT_SIZE_LABEL 1044
