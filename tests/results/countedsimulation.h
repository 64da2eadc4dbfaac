// Test helper: models whose PD function counts its calls, so that a test sees whether curves were simulated, and
// can hold a simulation under way until it lets it go on.
#pragma once

#include "tests/results/reportrecords.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <limits>

namespace countedSimulation {

// Calls of the PD functions below, on every thread.
inline std::atomic<long> calls{0};
// While false, each call waits: the simulation calling it stays under way.
inline std::atomic<bool> released{true};

inline void count()
{
    calls.fetch_add(1);
    while (!released.load())
        QThread::msleep(1);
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
    static void release() { released.store(true); }
};

// While alive, answers every progress dialog that comes up with Cancel and then lets the held simulation go on to
// its stop; keeps how many dialogs came up and how the last one was shown.
class progressCanceller
{
public:
    progressCanceller()
    {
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
            hold::release();
        });
        timer.start();
    }

    int dialogs = 0;
    QWidget *parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    int maximum = 0;

private:
    QTimer timer;
};

} // namespace countedSimulation
