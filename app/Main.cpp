/*
 * Entry point: passes the start to runApplication with the build's main dialog template.
 */
#include "Startup.h"

#ifndef MAIN_DIALOG_TEMPLATE
#error "MAIN_DIALOG_TEMPLATE names the main dialog's template"
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int showCommand)
{
    return runApplication(instance, previous, showCommand, MAIN_DIALOG_TEMPLATE);
}
