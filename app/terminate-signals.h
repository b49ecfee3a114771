// SIGTERM and SIGINT in the standalone application. While the GLib main loop runs, the first one
// asks the loop to close the window as Quit does (so the window state is saved); if the loop does
// not come to it within a few seconds (a call that blocks the UI thread), the signal's default
// action ends the program anyway, and a second signal ends it at once. Outside that span (start-up
// before the loop, teardown after it) the signals keep their default action: the program ends
// at once, with nothing left unsaved that the loop could save.
#pragma once

#include <functional>

namespace hlv {

class TerminateSignals {
  public:
    // How long the loop has to come to a signal before its default action ends the program.
    static constexpr unsigned kLoopGraceSeconds = 5;

    // Catches the signals and watches for them on the default GLib main context; `onTerminate`
    // runs there, on the UI thread. One object at a time.
    explicit TerminateSignals(std::function<void()> onTerminate);
    // Gives the signals their default action back; one that arrived and was never handled by the
    // loop then ends the program.
    ~TerminateSignals();
    TerminateSignals(const TerminateSignals&) = delete;
    TerminateSignals& operator=(const TerminateSignals&) = delete;

    // The signal the loop handled (SIGTERM or SIGINT), 0 while none came.
    int Handled() const { return mHandled; }

    // Glue for the GLib watch: a signal came.
    void OnWake();

  private:
    std::function<void()> mOnTerminate;
    int mPipe[2] = {-1, -1};
    unsigned mSource = 0;
    int mHandled = 0;
};

} // namespace hlv
