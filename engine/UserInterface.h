// The one way the engine speaks to the user. The dialogs implement it with
// their controls and message boxes; tests implement it to record what the
// engine said. The engine never touches a window itself.
#pragma once

class UserInterface {
public:
    // The status line and the elapsed-time text of the setup layout.
    virtual void showStatus(const char* text) = 0;
    virtual void showElapsed(const char* text) = 0;
    // The progress bar: reset to 0 with the given range, then moved forward.
    virtual void startProgress(int range) = 0;
    virtual void advanceProgress(int steps) = 0;
    // A yes/no question; true only for a clear yes.
    virtual bool ask(const char* text) = 0;
    // A step that waits for the user to remove its obstacle (close the game):
    // true only for a clear Retry.
    virtual bool retry(const char* text) = 0;
    // A run that did not complete, and one that did.
    virtual void warn(const char* text) = 0;
    virtual void complete(const char* text) = 0;

protected:
    ~UserInterface() = default;
};
