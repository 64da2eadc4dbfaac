// What step 3 allows for one design: dose bounds, observation windows, and the candidate grids built from them.
#pragma once

#include "model/experimentdesign.h"

#include <QVector>

// A stretch of time (h) covered by the observation windows.
struct coveredStretch
{
    double start;
    double end;
};

class opt_constrains
{
public:
    // The intervals between consecutive window boundaries that lie inside some window, in time order.
    QVector<coveredStretch> coveredIntervals() const;
    // Their total length (h): the time the windows cover, overlaps counted once.
    double coveredTime() const;
    // The schedule a sampling-time search simulates: the design's doses, observed at every grid time when times are
    // searched, else at the design's own.
    experimentDesign searchedSchedule() const;
    // Rebuilds timeGrid from the observation windows: points `step` apart (h) when step > 0, else `count` points
    // spread evenly over the covered time. Leaves timeGrid unchanged when the windows yield no point.
    void buildTimeGrid(int count, double step);
    // Rebuilds doseLevels from minDoses and maxDoses when optimizeDoses is set: per dose the lower bound and
    // `count` - 1 further amounts up to the upper bound, spaced linearly or logarithmically, rounded to `sigDigits`
    // significant digits; every level lies within the bounds, and one rounded past a bound is that bound.
    void buildDoseLevels(int count, int sigDigits, bool linear);

    QVector<double> maxDoses;
    QVector<double> minDoses;
    QVector<double> windowStarts;
    QVector<double> windowEnds;
    QVector<double> timeGrid;
    QVector<QVector<double>> doseLevels;
    QVector<double> auxVector;   // second copy of the infusion durations, kept for the project file
    int numObs = 0;
    bool optimizeDoses = false;
    bool optimizeTimes = false;
    experimentDesign design;
};
