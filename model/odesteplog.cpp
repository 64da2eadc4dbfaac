// The log of an ODE simulation's accepted steps and the scopes that record and replay it.
#include "model/odesteplog.h"

#include "model/detail/odecontext.h"

odeReplayMismatch::odeReplayMismatch()
    : std::runtime_error("an ODE integration did not fit the steps recorded for it to take again")
{
}

// The recording scope already in force is kept so the destructor can restore it when scopes nest.
// Clearing the log makes its first interval start at step 0.
odeStepRecording::odeStepRecording(odeStepLog &log) : previous(ode::threadContext().recording)
{
    log.stepEnds.clear();
    log.intervalEnds.clear();
    ode::threadContext().recording = &log;
}

odeStepRecording::~odeStepRecording()
{
    ode::threadContext().recording = previous;
}

// The enclosing replay's log and position are saved, so it resumes where it stood once this scope
// ends.
odeStepReplay::odeStepReplay(const odeStepLog &log)
    : previous(ode::threadContext().replay), previousInterval(ode::threadContext().replayInterval)
{
    ode::threadContext().replay = &log;
    ode::threadContext().replayInterval = 0;
}

odeStepReplay::~odeStepReplay()
{
    ode::threadContext().replay = previous;
    ode::threadContext().replayInterval = previousInterval;
}

// Interval k holds the stepEnds from intervalEnds[k-1] (0 for the first) up to intervalEnds[k].
// With intervalEnds {3, 5}, interval 0 takes steps 0 to 2 and interval 1 takes steps 3 and 4. Each
// call moves on by one interval.
std::pair<const double *, const double *> ode::replayedInterval(context &c)
{
    const odeStepLog *log = c.replay;
    // Asking for more intervals than were recorded throws instead of reading past intervalEnds.
    if (c.replayInterval >= log->intervalEnds.size())
        throw odeReplayMismatch();
    const std::size_t from = c.replayInterval == 0 ? 0 : log->intervalEnds[c.replayInterval - 1];
    const std::size_t to = log->intervalEnds[c.replayInterval++];
    return {log->stepEnds.data() + from, log->stepEnds.data() + to};
}

void ode::endRecordedInterval(context &c)
{
    // Nothing is logged outside a recording scope. Otherwise the running step count marks where
    // this interval ends.
    if (c.recording)
        c.recording->intervalEnds.push_back(c.recording->stepEnds.size());
}
