// The polling loop of every wait for a worker thread behind a progress dialog: the run of the optimizer and the
// simulation of the kept curves.
#pragma once

#include <functional>

class QProgressDialog;

// How the dialog answers Cancel. The two differ on purpose: what follows a Cancel differs in length.
enum class cancelAnswer {
    // A run goes on after Cancel to evaluate the best design found so far, which can take a while: the dialog stays
    // up without its Cancel button, so the window stays blocked and its events are handled, until the worker returns.
    stayUpUntilReturned,
    // A simulation of curves gives up at its next step: the dialog closes at once, and since it no longer blocks the
    // window, the window's events wait until the worker has returned.
    closeAtOnce
};

// Shows `dialog` window-modal over its parent, as the caller set its range, value and label, and every 10 ms until
// `returned` gives true handles the window's events and calls `pass` with whether Cancel was given: `pass` shows the
// worker's progress in the dialog or passes the Cancel on to the worker.
void waitWithProgress(QProgressDialog &dialog, cancelAnswer answer, const std::function<bool()> &returned,
                      const std::function<void(bool cancelled)> &pass);
