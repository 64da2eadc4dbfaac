// What step 3 allows for one design: dose bounds, observation windows, and the candidate grids built from them.
#pragma once

#include "model/experimentdesign.h"

#include <QVector>

class opt_constrains
{
public:
    // Rebuilds timeGrid from the observation windows: points `step` apart (h) when step > 0, else `count` points
    // spread evenly over the covered time. Leaves timeGrid unchanged when the windows yield no point.
    void buildTimeGrid(int count, double step);
    // Rebuilds doseLevels from minDoses and maxDoses when optimizeDoses is set: per dose 0, the lower bound, and
    // `count` - 1 further amounts spaced linearly or logarithmically, rounded to `sigDigits` significant digits.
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
