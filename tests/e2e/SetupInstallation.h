// A copy of setup.exe beside a BRAXTOLE folder holding the game's main list,
// for the tests that start the real program and drive its install through
// its windows: {root}\{programs}\setup.exe and BRAXTOLE, root below the
// temporary folder. The record, the default install folder and the start
// menu are clean before and after each test.
#pragma once

#include "TestSupport.h"
#include "UiDriver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <string>

class SetupInstallation : public ::testing::Test {
protected:
    // Names of the folders: root below the temporary folder, the program's
    // folder below root.
    SetupInstallation(const char* rootName, const std::string& programsName);
    void SetUp() override;
    void TearDown() override;

    // No record, no game in the default install folder, however deep or
    // read-only its files, no start-menu entries.
    static void cleanInstallation();

    // setup.exe (the copy of the run's code page) in folder, BRAXTOLE beside
    // it with every file of the main list: the game's executable a copy of
    // gameProgram when one is set, every other file patterned bytes of its
    // own size. The folder may be longer than a path buffer holds.
    void placeProgram(const std::string& folder);
    std::string source(const std::string& name) const;
    // A source file of the given size whose blocks the disk need not hold:
    // its copy outlasts the test's presses.
    void makeSparseSource(const std::string& name, LONGLONG size);

    // Starts setup.exe and waits for the setup layout.
    void start();
    // Install pressed; the options dialog, null when none shows.
    HWND openOptions();
    // Install pressed and the options taken as they stand.
    void installWithOptions();
    // The install into the default folder, its question and its completion
    // answered.
    void install();
    // Uninstall pressed, its question and its completion answered.
    void uninstall();
    // Cancel pressed; the program ends with the expected exit code.
    void close(DWORD expectedCode);

    // Polls the status line until it begins with the text, as it does once
    // the worker copies the file of that name.
    ::testing::AssertionResult waitForStatus(const std::string& beginning);
    // The game, or a program in its place, started on a file it holds open
    // without sharing; waits until nobody else can open the file.
    void runGame(const std::string& program, const std::string& heldPath);

    // What a failed install leaves: no file at all, no record, no start-menu
    // entries; the folders it made stay.
    void expectRolledBack(const std::string& installDir);
    // Every file of the main list as the source holds it, the record naming
    // the install folder and the source, the start-menu entries.
    void expectInstalled(const std::string& installDir);

    std::string root, programFolder, sourceFolder, exe;
    // The program copied as the game's executable; empty: patterned bytes.
    std::string gameProgram;
    uidriver::Program setup, game, other;
    HWND dialog = nullptr;

private:
    std::string rootName, programsName;
};
