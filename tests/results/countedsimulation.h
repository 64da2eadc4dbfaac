// Test helper: models whose PD function counts its calls, so that a test sees whether curves were simulated, and
// can hold a simulation under way until it lets it go on or, for curves, until their stop is requested.
#pragma once

#include "results/curvecache.h"
#include "tests/results/reportrecords.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace countedSimulation {

// Calls of the PD functions below, on every thread.
inline std::atomic<long> calls{0};
// While false, each call waits: the simulation calling it stays under way.
inline std::atomic<bool> released{true};
// The stop request of the curve simulation that runs on this thread while a progressCanceller watches it; null
// elsewhere. Once it reads true, a held simulation goes on, and lets the others go too.
inline thread_local const std::atomic<bool> *curveStop = nullptr;

inline void release()
{
    released.store(true);
}

inline void count()
{
    calls.fetch_add(1);
    while (!released.load()) {
        if (curveStop && curveStop->load())
            release();
        else
            QThread::msleep(1);
    }
}

// dE/dt = C − KOUT·E.
inline QVector<double> rate(double, double C, double E, QVector<double> values)
{
    count();
    return {C - values.value(0) * E};
}

// An effect that is no number: its predictions cannot be drawn.
inline QVector<double> notANumber(double, double, double, QVector<double>)
{
    count();
    return {std::numeric_limits<double>::quiet_NaN()};
}

// Oral one-compartment PK in closed form with the integrated effect above.
inline model oralModel()
{
    model m = pkPdModel(routeExtravascular, pkOneCompartment, false, rate);
    m.pdOde = true;
    return m;
}

// The same PK with the effect that is no number.
inline model failingModel()
{
    return pkPdModel(routeExtravascular, pkOneCompartment, false, notANumber);
}

// ka (1/h); V (L), CL (L/h); KOUT (1/h).
inline parameters guesses()
{
    parameters p;
    p.administration = namedGroup({"ka"}, {1.2});
    p.pk = namedGroup({"V", "CL"}, {10, 2});
    p.pd = namedGroup({"KOUT"}, {0.3});
    return p;
}

// Holds every simulation that calls the functions above until release() or the end of the scope.
class hold
{
public:
    hold() { released.store(false); }
    ~hold() { release(); }
    hold(const hold &) = delete;
    hold &operator=(const hold &) = delete;
};

// While alive, answers every progress dialog that comes up with Cancel; a held simulation of curves goes on once the
// Cancel has reached its stop request, so that it cannot end before the request and return complete curves. Keeps
// how many dialogs came up and how the last one was shown.
class progressCanceller
{
public:
    progressCanceller()
    {
        previous = setCurveSimulationFunction([](const model &m, const QVector<parameters> &sets,
                                                 const experimentDesign &design, std::atomic<int> &done,
                                                 const std::atomic<bool> &stop) {
            curveStop = &stop;
            setCurves curves = predictSetCurves(m, sets, design, done, stop);
            curveStop = nullptr;
            return curves;
        });
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++dialogs;
            parent = dialog->parentWidget();
            modality = dialog->windowModality();
            maximum = dialog->maximum();
            dialog->findChild<QPushButton *>()->click();
        });
        timer.start();
    }
    ~progressCanceller() { setCurveSimulationFunction(std::move(previous)); }
    progressCanceller(const progressCanceller &) = delete;
    progressCanceller &operator=(const progressCanceller &) = delete;

    int dialogs = 0;
    QWidget *parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    int maximum = 0;

private:
    curveSimulationFunction previous;
    QTimer timer;
};

} // namespace countedSimulation
