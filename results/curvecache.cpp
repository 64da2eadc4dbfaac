// The kept PK/PD curves, and their simulation in a worker thread behind a progress dialog.
#include "results/curvecache.h"

#include "model/experimentdesign.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace {

// A simulation that ends within this time (ms) would only flash a dialog: the window waits for it without one.
constexpr qint64 unannouncedMs = 200;

void write(QDataStream &s, const formulaParser &f)
{
    s << f.text << f.variables << f.operatorStrings << f.operatorCodes << f.operatorPriorities << f.operatorLeftAssoc;
    s << f.postfix.size();
    for (const formulaToken &t : f.postfix)
        s << t.type << t.value << t.priority << t.text << t.leftAssoc << t.displayText;
}

// A built-in PD function (or its derivative, of the same type) by its address: the same function is the same
// address within one run of the program.
quint64 addressOf(pdModelFunction f)
{
    return reinterpret_cast<quintptr>(f);
}

// Left out: eventTimes, volume, state, times, trajectory and the three obs series, which the simulation writes.
void write(QDataStream &s, const model &m)
{
    s << m.name << m.route << m.pkModel << m.pkOde << m.pdOde << m.pkStates << m.pdModel << m.pdStates
      << m.effectCompartment << m.auxTextA << m.pdKind << m.auxTextB << m.pdInitial << m.pkPropSd << m.pkAddSd
      << m.pdPropSd << m.pdAddSd;
    write(s, m.pdFormula);
    write(s, m.pdInitialFormula);
    s << m.pdFormulaText << m.userFormula << addressOf(m.pdFunction) << addressOf(m.pdDerivative) << m.odeSolver;
}

setCurves simulateWithProgress(const model &m, const QVector<parameters> &sets, const experimentDesign &preview,
                               QWidget *parent)
{
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // The worker takes its own copies: the window's records may change while it runs.
    const QFuture<setCurves> future = QtConcurrent::run(&pool, [m, sets, preview, &done, &stop] {
        return predictSetCurves(m, sets, preview, done, stop);
    });

    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < unannouncedMs)
        QThread::msleep(5);
    if (future.isFinished())
        return future.result();

    QProgressDialog dialog(parent);
    // Input to the window stays blocked while events are processed here.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setRange(0, sets.size());
    dialog.setValue(0);
    dialog.setLabelText(QStringLiteral("Simulating the curves of the parameter sets..."));
    QObject::connect(&dialog, &QProgressDialog::canceled, [&stop] { stop.store(true, std::memory_order_relaxed); });
    dialog.show();
    while (!future.isFinished()) {
        // Cancel closes the dialog, which then no longer blocks the window's input: events wait for the worker,
        // which gives up at its next step.
        if (!stop.load(std::memory_order_relaxed)) {
            QCoreApplication::processEvents();
            dialog.setValue(done.load(std::memory_order_relaxed));
        }
        QThread::msleep(10);
    }
    return future.result();
}

} // namespace

QByteArray simulationInputs(const model &m, const QVector<parameters> &sets, const experimentDesign &design)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    write(s, m);
    s << sets.size();
    for (const parameters &p : sets) {
        s << p.flag;
        for (const parameterGroup *g : p.groups())
            s << g->names << g->count << g->values << g->interested;
    }
    s << design.observationTimes << design.doseTimes << design.infusionDurations << design.doseAmounts;
    return bytes;
}

setCurves curveCache::curves(const model &m, const QVector<parameters> &sets, const experimentDesign &preview,
                             int capacity, QWidget *parent)
{
    const QByteArray inputs = simulationInputs(m, sets, preview);
    const auto kept = std::find_if(entries.begin(), entries.end(), [&inputs](const entry &e) {
        return e.inputs == inputs;
    });
    if (kept != entries.end()) {
        std::rotate(entries.begin(), kept, kept + 1);
        return entries.first().curves;
    }

    const setCurves simulated = simulateWithProgress(m, sets, preview, parent);
    if (simulated.outcome == setCurves::stopped)
        return simulated;
    entries.prepend({inputs, simulated});
    if (entries.size() > std::max(capacity, 1))
        entries.resize(std::max(capacity, 1));
    return simulated;
}
