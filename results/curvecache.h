// The PK/PD curves simulated for the plots, kept with every input of their simulation, so that a design shown again
// is redrawn from its curves rather than simulated again.
#pragma once

#include "results/plots.h"

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <functional>

class QWidget;

// What the worker of a curve simulation calls in place of predictSetCurves, with the same arguments. Tests install
// one that sees the stop request the worker is given; installing an empty function restores predictSetCurves.
// Returns the function replaced.
using curveSimulationFunction = std::function<setCurves(const model &, const QVector<parameters> &,
                                                        const experimentDesign &, std::atomic<int> &,
                                                        const std::atomic<bool> &)>;
curveSimulationFunction setCurveSimulationFunction(curveSimulationFunction simulate);

// The inputs of simulating `design` with `m` for each set, as bytes: every member of the model but the results of
// its last simulation, every member of the sets, and the four schedule vectors of the design that the simulation
// reads. Equal bytes give equal curves; the other members of the design (its results) do not count.
QByteArray simulationInputs(const model &m, const QVector<parameters> &sets, const experimentDesign &design);

class curveCache
{
public:
    // The curves of `sets` simulated with `m` for `preview`: those kept when the same inputs were simulated before,
    // else simulated now in a worker thread and kept, failed or not, unless the user stopped them. A simulation that
    // outlasts a glance puts up a window-modal progress dialog over `parent`, whose Cancel stops it. At most
    // `capacity` results stay kept, the least recently used going first.
    setCurves curves(const model &m, const QVector<parameters> &sets, const experimentDesign &preview, int capacity,
                     QWidget *parent);

private:
    class entry
    {
    public:
        QByteArray inputs;
        setCurves curves;
    };
    // The most recently used first.
    QVector<entry> entries;
};
