// The log of an ODE simulation's accepted steps, the scopes that record and replay it, and the error of a replay that
// does not fit it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

// The accepted steps of one simulation's integrations: where each ended (h since its interval start), interval
// after interval, and how many steps the intervals up to each one took in all.
struct odeStepLog
{
    std::vector<double> stepEnds;
    std::vector<std::size_t> intervalEnds;
};

// For its lifetime, the calling thread's integrations append their accepted steps to *log, which starts empty, and
// runge_kutta_dopri5 keeps its steps stable enough to be taken again at nearby parameter values.
class odeStepRecording
{
public:
    explicit odeStepRecording(odeStepLog &log);
    ~odeStepRecording();
    odeStepRecording(const odeStepRecording &) = delete;
    odeStepRecording &operator=(const odeStepRecording &) = delete;

private:
    odeStepLog *previous;
};

// For its lifetime, the calling thread's integrations take the steps of *log, interval after interval, in place of
// steps of their own choice; one that finds no interval or no step left throws odeReplayMismatch. The Fisher
// information differences predictions at parameter values 2⁻¹⁶ apart: each with steps of its own, their difference
// would hold the two integrations' different errors, magnified some 65,000 times; on the same steps it is the
// derivative of one smooth map, as accurate as the predictions are.
class odeStepReplay
{
public:
    explicit odeStepReplay(const odeStepLog &log);
    ~odeStepReplay();
    odeStepReplay(const odeStepReplay &) = delete;
    odeStepReplay &operator=(const odeStepReplay &) = delete;

private:
    const odeStepLog *previous;
    std::size_t previousInterval;
};

// A replay that does not fit its log: an integration past the log's intervals, or one whose requested times lie past
// its interval's steps. Either would step on without error control or budget, where the recording chose no steps.
class odeReplayMismatch : public std::runtime_error
{
public:
    odeReplayMismatch();
};
