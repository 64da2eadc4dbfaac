// The project file: the window's design records written to and read from a QDataStream.
#include "window/projectfile.h"

#include "model/modelmembers.h"
#include "model/timeorder.h"
#include "window/modelcatalogue.h"

#include <QDataStream>
#include <QIODevice>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <type_traits>

namespace {

constexpr QDataStream::Version projectStreamVersion = QDataStream::Qt_5_2;
// The range of the step-3 spin box, which shows the number of observations and would clamp a larger one.
constexpr int maxObservations = 100;

// The items of the file in their order, once for both directions: `a` is a projectWriter or a projectReader,
// the records are const for the writer. A model and a parameter set carry their members as the member list orders
// them.

template <class Archive>
auto savedMembers(Archive &a)
{
    return [&a](auto &item, auto kind) {
        if constexpr (inProjectFile(kind))
            a(item);
    };
}

template <class Archive, class Record>
void recordItems(Archive &a, Record &r)
{
    a.list(r.models, [&a](auto &m) { visitModelMembers(m, savedMembers(a)); });
    auto &c = r.constraints;
    a.list(c.doseLevels, [&a](auto &levels) { a(levels); });
    a(c.timeGrid);
    a(c.maxDoses);
    a(c.minDoses);
    a(c.auxVector);
    a(c.numObs);
    a(c.windowEnds);
    a(c.windowStarts);
    a.list(r.parameterSets, [&a](auto &p) { visitParameterMembers(p, savedMembers(a)); });
    a(r.name);
    a(r.modelsValid);
    a(r.parametersValid);
    a(r.scheduleValid);
    a(r.reservedFlag);
}

class projectWriter
{
public:
    explicit projectWriter(QIODevice &device) : out(&device) { out.setVersion(projectStreamVersion); }

    template <class T>
    void operator()(const T &item)
    {
        out << item;
    }

    // An int32 count, then the items.
    template <class T, class Items>
    void list(const QVector<T> &items, Items writeItem)
    {
        out << qint32(items.size());
        for (const T &item : items)
            writeItem(item);
    }

    QDataStream out;
};

class projectReader
{
public:
    explicit projectReader(QIODevice &device) : device(device), in(&device) { in.setVersion(projectStreamVersion); }

    bool failed() const { return !problem.isEmpty(); }

    // Scalars and strings. Qt reads a string in bounded steps and stops at the end of the data, so its length
    // sizes nothing unchecked.
    template <class T>
    std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, QString>> operator()(T &item)
    {
        if (!failed()) {
            in >> item;
            checkStream();
        }
    }

    // Vectors and string lists begin with an unsigned 32-bit count, which Qt would reserve before reading on:
    // it is looked at first and must fit in the bytes left.
    template <class Container>
    std::enable_if_t<!std::is_arithmetic_v<Container> && !std::is_same_v<Container, QString>> operator()(Container &c)
    {
        if (failed())
            return;
        const QByteArray head = device.peek(sizeof(quint32));
        if (head.size() < int(sizeof(quint32))) {
            fail("the file ends early");
            return;
        }
        if (!fits(qFromBigEndian<quint32>(head.constData()), smallestItemBytes(c), device.bytesAvailable() - 4))
            return;
        in >> c;
        checkStream();
    }

    // An int32 count, then the items, appended one by one.
    template <class T, class Items>
    void list(QVector<T> &items, Items readItem)
    {
        qint32 n = 0;
        (*this)(n);
        if (failed() || !fits(n, 1, device.bytesAvailable()))
            return;
        items.clear();
        for (qint32 i = 0; i < n && !failed(); ++i) {
            items.append(T());
            readItem(items.last());
        }
    }

    void fail(const QString &what)
    {
        if (!failed())
            problem = what;
    }

    QString problem;

private:
    static qint64 smallestItemBytes(const QStringList &) { return sizeof(quint32); }
    template <class T>
    static qint64 smallestItemBytes(const QVector<T> &) { return sizeof(T); }

    // A count of items of at least `itemBytes` each, with `bytesLeft` bytes after the count.
    bool fits(qint64 count, qint64 itemBytes, qint64 bytesLeft)
    {
        if (count < 0)
            fail(QStringLiteral("it holds the negative count %1").arg(count));
        else if (count > bytesLeft / itemBytes)
            fail(QStringLiteral("it holds the count %1, more than the rest of the file can hold").arg(count));
        return !failed();
    }

    void checkStream()
    {
        if (in.status() != QDataStream::Ok)
            fail(in.status() == QDataStream::ReadPastEnd ? QStringLiteral("the file ends early")
                                                         : QStringLiteral("it holds damaged data"));
    }

    QIODevice &device;
    QDataStream in;
};

// The checks and the derived members of one model; the problem found, or nothing.
QString settleModel(model &m)
{
    if (m.route < 0 || m.route >= routeChoices().size())
        return QStringLiteral("the administration route %1 is unknown").arg(m.route);
    if (m.pkModel < 0 || m.pkModel >= pkModelChoices().size())
        return QStringLiteral("the PK model %1 is unknown").arg(m.pkModel);
    const QVector<pdCatalogueEntry> &catalogue = pdCatalogue();
    const int byCode = pdCatalogueIndexOfCode(m.pdModel);
    if (byCode < 0)
        return QStringLiteral("the PD model code %1 is unknown").arg(m.pdModel);

    const pkModelChoice &pk = pkModelChoices()[m.pkModel];
    m.pkStates = pk.states;
    m.pkOde = pk.ode;

    // A chosen PD model gives its kind, which the simulation dispatches on. The prompt keeps the kind of the
    // choice before it, and with it that choice's PD part; a model that never had a PD choice has none.
    const pdCatalogueEntry *entry = &catalogue[byCode];
    if (entry->kind == pdChoiceKind::prompt) {
        const auto byKind = std::find_if(catalogue.begin(), catalogue.end(), [&m](const pdCatalogueEntry &e) {
            return e.kind != pdChoiceKind::prompt && e.pdKind == m.pdKind;
        });
        entry = byKind == catalogue.end() ? nullptr : &*byKind;
    } else if (m.pdKind != entry->pdKind) {
        return QStringLiteral("the PD kind \"%1\" does not belong to the PD model code %2")
            .arg(m.pdKind)
            .arg(m.pdModel);
    }
    m.pdStates = entry ? 1 : 0;
    m.pdOde = entry && entry->ode;
    m.userFormula = entry && entry->kind == pdChoiceKind::userModel;
    m.pdFunction = entry ? entry->function : nullptr;
    m.pdDerivative = entry ? entry->derivative : nullptr;

    const formulaParser standard;
    for (formulaParser *p : {&m.pdFormula, &m.pdInitialFormula}) {
        if (p->operatorStrings != standard.operatorStrings || p->operatorCodes != standard.operatorCodes
            || p->operatorPriorities != standard.operatorPriorities
            || p->operatorLeftAssoc != standard.operatorLeftAssoc)
            return QStringLiteral("a formula has a damaged operator table");
        // An empty formula has nothing to compile; it keeps the lists it was saved with.
        if (!p->text.isEmpty())
            p->parse();
    }
    return QString();
}

// The PD values that the model's built-in function reads by position; a user formula finds a missing one itself.
int pdValuesRead(const model &m)
{
    if (m.userFormula || !m.pdFunction)
        return 0;
    const QVector<pdCatalogueEntry> &catalogue = pdCatalogue();
    const auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&m](const pdCatalogueEntry &e) { return e.function == m.pdFunction; });
    return entry->pdNames.size();
}

// The groups of a parameter set of model m: aligned, and holding at least the values the model reads.
QString checkParameterSet(const parameters &set, const model &m)
{
    for (const parameterGroup *g : set.groups()) {
        if (g->count < 0 || g->values.size() != g->count || g->interested.size() != g->count)
            return QStringLiteral("a parameter group holds %1 values and %2 flags for %3 parameters")
                .arg(g->values.size())
                .arg(g->interested.size())
                .arg(g->count);
    }
    if (m.pkModel != pkNone && set.pk.count < pkModelChoices()[m.pkModel].pk.names.size())
        return QStringLiteral("the PK model %1 has %2 parameters").arg(m.pkModel).arg(set.pk.count);
    if (set.pd.count < pdValuesRead(m))
        return QStringLiteral("the PD model has %1 parameters").arg(set.pd.count);
    return QString();
}

// Earlier versions listed a name that both formulas of a user ODE use twice, each time with a value of its own; the
// name is one parameter, and keeps its first value. Every set of the record keeps the positions that the guesses keep,
// so that the sets keep one layout; a group that is not aligned is left to the checks.
void mergeRepeatedPdNames(QVector<parameters> &sets)
{
    const auto aligned = [](const parameterGroup &g, int count) {
        return g.count == count && g.names.size() == count && g.values.size() == count && g.interested.size() == count;
    };
    if (sets.isEmpty() || !aligned(sets.first().pd, sets.first().pd.count))
        return;
    const QStringList names = sets.first().pd.names;
    QVector<bool> first(names.size());
    QSet<QString> seen;
    for (int k = 0; k < names.size(); ++k) {
        first[k] = !seen.contains(names[k]);
        seen.insert(names[k]);
    }
    if (seen.size() == names.size())
        return;
    for (parameters &set : sets) {
        if (!aligned(set.pd, names.size()))
            continue;
        parameterGroup merged;
        for (int k = 0; k < names.size(); ++k) {
            if (first[k]) {
                merged.names << set.pd.names[k];
                merged.values << set.pd.values[k];
                merged.interested << set.pd.interested[k];
            }
        }
        merged.count = merged.values.size();
        set.pd = merged;
    }
}

} // namespace

bool writeProject(QIODevice &device, const QVector<designRecord> &designs)
{
    projectWriter writer(device);
    writer.list(designs, [&writer](const designRecord &r) { recordItems(writer, r); });
    return writer.out.status() == QDataStream::Ok;
}

projectContents readProject(QIODevice &device)
{
    projectContents contents;
    projectReader reader(device);
    int reading = 0;
    reader.list(contents.designs, [&](designRecord &r) {
        ++reading;
        recordItems(reader, r);
    });
    if (reader.failed() && reading > 0)
        reader.problem = QStringLiteral("design %1: %2").arg(reading).arg(reader.problem);
    if (!reader.failed() && contents.designs.isEmpty())
        reader.fail(QStringLiteral("it holds no design"));
    for (int i = 0; i < contents.designs.size() && !reader.failed(); ++i) {
        designRecord &r = contents.designs[i];
        QString problem;
        if (r.models.isEmpty() || r.parameterSets.isEmpty())
            problem = QStringLiteral("it has no model or no parameter set");
        mergeRepeatedPdNames(r.parameterSets);
        for (int k = 0; k < r.models.size() && problem.isEmpty(); ++k)
            problem = settleModel(r.models[k]);
        // The record has one schedule, with infusion durations only on the infusion route: the schedule check would
        // clear them for a model of another route, and a run would read them for the first.
        for (int k = 1; k < r.models.size() && problem.isEmpty(); ++k)
            if (r.models[k].route != r.models[0].route)
                problem = QStringLiteral("its models differ in route: model %1 has the administration route %2, "
                                         "model 1 the route %3")
                              .arg(k + 1)
                              .arg(r.models[k].route)
                              .arg(r.models[0].route);
        // The previews simulate model i with parameter set i, a run the first model with every set.
        for (const model &m : qAsConst(r.models))
            for (int k = 0; k < r.parameterSets.size() && problem.isEmpty(); ++k)
                problem = checkParameterSet(r.parameterSets[k], m);
        // A record marked as checked is simulated before its models are checked again, and the simulation reads
        // the doses and the concentration from the PK states; a study still in step 1 may lack a PK model.
        for (int k = 0; k < r.models.size() && problem.isEmpty() && r.modelsValid; ++k)
            if (r.models[k].pkModel == pkNone)
                problem = QStringLiteral("its models are marked as checked, but model %1 has no PK model").arg(k + 1);
        if (problem.isEmpty() && (r.constraints.numObs < 0 || r.constraints.numObs > maxObservations))
            problem = QStringLiteral("its number of observations %1 is not between 0 and %2")
                          .arg(r.constraints.numObs)
                          .arg(maxObservations);
        if (!problem.isEmpty())
            reader.fail(QStringLiteral("design %1: %2").arg(i + 1).arg(problem));
    }
    if (reader.failed())
        contents.designs.clear();
    // The candidate observation times in time order, as the window builds them: the designs a search picks from
    // them then hold their times in time order too.
    for (designRecord &r : contents.designs)
        std::sort(r.constraints.timeGrid.begin(), r.constraints.timeGrid.end(), earlierTime);
    contents.problem = reader.problem;
    return contents;
}
