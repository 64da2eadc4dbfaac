// Drawing on the window's QCustomPlot widgets: PK/PD curves with residual-error bands, markers at the observation
// times, the scatter of sampled parameters, and the axis rules they share.
#pragma once

#include "model/model.h"

#include <QColor>
#include <QString>
#include <QVector>

#include <atomic>
#include <exception>
#include <limits>

class QCPAxis;
class QCustomPlot;
class experimentDesign;

// One simulation as the plots draw it: output times (h), concentrations (mg/L) and effects.
class predictedCurves
{
public:
    // Every concentration and effect is a number: a prediction that is not finite cannot be drawn, and tells that
    // the model could not be simulated with these values.
    bool isFinite() const;

    QVector<double> times;
    QVector<double> concentrations;
    QVector<double> effects;
};

// Simulates `design` with a copy of `m` for the parameter set. What the ODE library throws is left to the caller.
predictedCurves predictCurves(model m, const parameters &p, const experimentDesign &design);

// The curves of every parameter set of a design, in the order of the sets.
class setCurves
{
public:
    // complete: one curve per set. failed: a set could not be simulated (the ODE library gave up, or its
    // predictions are not finite). stopped: the stop request was seen first.
    enum outcomeKind { complete, failed, stopped };

    outcomeKind outcome = complete;
    QVector<predictedCurves> sets;
    // What ended a failed simulation, for the window to tell; null when the predictions were only not finite.
    std::exception_ptr failure;
};

// Simulates `preview` with `m` for each set in turn, counting the sets done in `done`; gives up at the first set
// that fails, and at the next set or ODE step once `stop` reads true. Runs on any thread: the ODE module keeps
// each thread's integration apart.
setCurves predictSetCurves(const model &m, const QVector<parameters> &sets, const experimentDesign &preview,
                           std::atomic<int> &done, const std::atomic<bool> &stop);

// The smallest and largest of the values seen; NaN is passed over.
class valueSpan
{
public:
    void include(double value);
    void include(const QVector<double> &values);
    bool isEmpty() const { return lower > upper; }

    double lower = std::numeric_limits<double>::infinity();
    double upper = -std::numeric_limits<double>::infinity();
};

// The span widened by a twentieth of its width on either side, of its decades on a logarithmic axis, whose lower
// end then goes down to the nearest decade (power of ten) so that a labelled decade stands below all it shows. A
// single value, which QCustomPlot would reject as a range, is widened by a twentieth of its size (to ±1 about 0, to
// a twentieth of a decade on a logarithmic axis). An empty span leaves the axis as it is.
void setRangeWithMargin(QCPAxis *axis, const valueSpan &span);

// The PK plot (concentration) and the PD plot (effect) drawn together over one time axis.
class pkPdPlots
{
public:
    pkPdPlots(QCustomPlot *pk, QCustomPlot *pd, const QColor &colour);

    // Removes every graph of both plots and forgets what was drawn.
    void clear();
    // Three graphs on each plot: the curve (pen width 2), its lower band edge and its upper band edge, the band
    // filled between them. Band = (1 ± proportional SD) · y ± additive SD, with the model's PK or PD SDs.
    void addBands(const predictedCurves &curves, const model &residualErrors);
    // One thin graph on each plot, without band.
    void addCurve(const predictedCurves &curves);
    // The guesses (set 0) with bands and every further set as a thin curve, from curves simulated before.
    void addPredictions(const QVector<predictedCurves> &sets, const model &residualErrors);
    // Red discs at `times`, a fortieth of the curves' span below the lowest curve of each plot (band edges do not
    // count), on the scale of the plot's value axis.
    void addMarkers(const QVector<double> &times);
    // Axis labels, ranges with margin over everything drawn, bands and markers included (the PD plot takes the PK
    // plot's time range), replot.
    void show();
    // Both plots replotted as they are.
    void replot();

private:
    QCustomPlot *pk;
    QCustomPlot *pd;
    QColor colour;
    QColor bandColour;
};

// The scatter of two parameters: discs of size 4 in the library's default pen, no lines, the axes labelled with
// the two names. Unless `keepRanges`, the axes span the points with a margin. Without points the plot is left empty.
void drawScatter(QCustomPlot *plot, const QVector<double> &x, const QVector<double> &y, const QString &xName,
                 const QString &yName, bool keepRanges);

// A logarithmic or linear value axis, with the ticker that goes with it, the markers placed again on its scale and
// its range set again over everything drawn: QCustomPlot trims a range that reaches zero or below for a
// logarithmic axis and keeps the trimmed range when the axis turns linear again. A logarithmic axis spans only
// the positive values, the only ones it can show. Its labels stand a label height and a half apart at least,
// chosen anew for the axis's length at every layout: the decades, and between them 3, or 2 and 5, or 2, 3 and 5, or
// every unit, and then ever finer round steps, as many as that room allows; decades too close for it are labelled
// every few, from the lowest one shown up.
void setLogarithmic(QCustomPlot *plot, bool logarithmic);

// From now on the value axis's label is drawn in the plot's font where it fits along the plot and in a smaller one
// where it does not, reckoned anew at every layout so that it follows the plot's size. Call once per plot.
void fitValueLabelAtEveryLayout(QCustomPlot *plot);

// The orientations that dragging or zooming moves: only the selected axis's, else both.
Qt::Orientations steeredOrientations(const QCustomPlot *plot);
