// The kept PK/PD curves, and their simulation in a worker thread behind a progress dialog.
#include "results/curvecache.h"

#include "model/experimentdesign.h"
#include "model/modelmembers.h"
#include "results/progresswait.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

curveSimulationFunction &installedSimulation()
{
    static curveSimulationFunction simulate;
    return simulate;
}

// A simulation that ends within this time (ms) would only flash a dialog: the window waits for it without one.
constexpr qint64 unannouncedMs = 200;

// Writes every input of a simulation that it is given, as simulationInputs keys them; the outputs of the last
// simulation are left out. A built-in PD function (or its derivative, of the same type) is keyed by its address: the
// same function is the same address within one run of the program.
class inputWriter
{
public:
    explicit inputWriter(QDataStream &s) : s(s) {}

    template <class T, class Kind>
    void operator()(const T &member, Kind kind) const
    {
        if constexpr (!simulationInput(kind))
            return;
        else if constexpr (std::is_pointer_v<T>)
            s << quint64(reinterpret_cast<quintptr>(member));
        else
            s << member;
    }

    void operator()(const QVector<formulaToken> &postfix, memberTag<memberKind::unsavedInput>) const
    {
        s << postfix.size();
        for (const formulaToken &t : postfix)
            s << t.type << t.value << t.priority << t.text << t.leftAssoc << t.displayText;
    }

private:
    QDataStream &s;
};

setCurves simulateWithProgress(const model &m, const QVector<parameters> &sets, const experimentDesign &preview,
                               QWidget *parent)
{
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // The worker takes its own copies: the window's records may change while it runs.
    const QFuture<setCurves> future = QtConcurrent::run(&pool, [m, sets, preview, &done, &stop] {
        if (installedSimulation())
            return installedSimulation()(m, sets, preview, done, stop);
        return predictSetCurves(m, sets, preview, done, stop);
    });

    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < unannouncedMs)
        QThread::msleep(5);
    if (future.isFinished())
        return future.result();

    QProgressDialog dialog(parent);
    dialog.setRange(0, sets.size());
    dialog.setValue(0);
    dialog.setLabelText(QStringLiteral("Simulating the curves of the parameter sets..."));
    waitWithProgress(dialog, cancelAnswer::closeAtOnce, [&future] { return future.isFinished(); },
                     [&](bool cancelled) {
                         if (cancelled)
                             stop.store(true, std::memory_order_relaxed);
                         else
                             dialog.setValue(done.load(std::memory_order_relaxed));
                     });
    return future.result();
}

} // namespace

curveSimulationFunction setCurveSimulationFunction(curveSimulationFunction simulate)
{
    curveSimulationFunction previous = std::move(installedSimulation());
    installedSimulation() = std::move(simulate);
    return previous;
}

QByteArray simulationInputs(const model &m, const QVector<parameters> &sets, const experimentDesign &design)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    const inputWriter write(s);
    visitModelMembers(m, write);
    s << sets.size();
    for (const parameters &p : sets)
        visitParameterMembers(p, write);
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
