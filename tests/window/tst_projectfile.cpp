// Tests of the project file: its bytes, the reading of damaged and hostile files, and the window's project actions.
#include "window/mainwindow.h"
#include "window/projectfile.h"

#include "../commontest.h"
#include "tests/window/evaluatedstudy.h"
#include "tests/window/filedialogs.h"
#include "tests/window/filesizelimit.h"
#include "tests/window/modalboxes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <functional>
#include <random>

namespace {

// The bytes of a project file written out by hand, in the stream's big-endian layout.
class fileBytes
{
public:
    // Appends the four bytes most significant first, so 1 becomes 00 00 00 01, and returns *this
    // so that writes chain.
    fileBytes &int32(qint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        bytes.append(b, 4);
        return *this;
    }
    // Goes through qint32 so the same four bytes come out; 0xFFFFFFFF gives FF FF FF FF.
    fileBytes &uint32(quint32 v) { return int32(qint32(v)); }
    // One byte per flag: 0 for false, 1 for true.
    fileBytes &boolean(bool v)
    {
        bytes.append(char(v));
        return *this;
    }
    // Eight bytes of the IEEE double, most significant first, so values such as -0.0 and 1e-300
    // keep their exact bits.
    fileBytes &real(double v)
    {
        char b[8];
        qToBigEndian(v, b);
        bytes.append(b, 8);
        return *this;
    }
    // A length of 0xFFFFFFFF is how QDataStream marks a null QString, kept apart from an empty
    // string whose length is 0.
    fileBytes &nullString() { return uint32(0xFFFFFFFF); }
    // Writes the byte length, twice the character count, then each UTF-16 unit big-endian; "KIN"
    // gives 00 00 00 06 and then six bytes.
    fileBytes &string(const QString &s)
    {
        uint32(2 * s.size());
        for (QChar c : s) {
            char b[2];
            qToBigEndian(c.unicode(), b);
            bytes.append(b, 2);
        }
        return *this;
    }
    // A counted list: the element count, then each string written as string does.
    fileBytes &strings(const QStringList &list)
    {
        uint32(list.size());
        for (const QString &s : list)
            string(s);
        return *this;
    }
    // The count of doubles, then each double as eight bytes.
    fileBytes &reals(const QVector<double> &v)
    {
        uint32(v.size());
        for (double x : v)
            real(x);
        return *this;
    }
    // Only the count 0, the same bytes that an empty list of any kind gives.
    fileBytes &emptyVector() { return uint32(0); }

    // Everything written so far, in call order; it is compared with writeProject output or fed to
    // readProject.
    QByteArray bytes;
};

// A parser block: its text (null as the model's default constructor leaves it), the operator table every parser
// starts with, its variables.
void parserBlock(fileBytes &f, const QString &text = QString(), const QStringList &variables = {})
{
    // The text comes first, and a null text has to go out as the null marker so the bytes match
    // what a default model writes.
    if (text.isNull())
        f.nullString();
    else
        f.string(text);
    // Each of the four tables that follow is a counted list of 20 entries; the order of flags,
    // integers, strings and reals has to match the writer, which goldenBytesOfAFreshWindow checks
    // byte for byte.
    f.uint32(20);
    for (int i = 0; i < 20; ++i)
        f.boolean(i != 0);
    f.uint32(20);
    for (int p : {4, 3, 3, 2, 2, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})
        f.int32(p);
    f.strings({"^", "*", "/", "+", "-", "EXP(", "LOG(", "LOG10(", "ABS(", "SIGN(", "SQRT(", "SIN(", "COS(", "TAN(",
               "ASIN(", "ACOS(", "ATAN(", "LN(", "(", ")"});
    f.reals({0, 1, 2, 3, 4, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 100, 101});
    // Only the variable list differs from one parser block to another.
    f.strings(variables);
}

// A parameter group is written as names, the count, the flags and the values; all four are empty
// here.
void emptyGroup(fileBytes &f)
{
    f.strings({}).int32(0).emptyVector().emptyVector();
}

// The count written is names.size(), so names that repeat are counted each time they appear, as in
// repeatedNamesFile.
void group(fileBytes &f, const QStringList &names, const QVector<bool> &interested, const QVector<double> &values)
{
    f.strings(names).int32(names.size()).uint32(interested.size());
    for (bool flag : interested)
        f.boolean(flag);
    f.reals(values);
}

// A file as earlier versions wrote an oral turnover whose baseline is its steady state: the PD group of each set lists
// the names of dE/dt, then again those of E(t=0), each listing with a value and flag of its own. The second set is a
// robust draw.
QByteArray repeatedNamesFile()
{
    fileBytes f;
    // One record, holding one model; offsets 0 and 4 are the counts that refusedBytes_data edits.
    f.int32(1).int32(1);
    // The model: oral, E(t=0) KIN/KOUT, the user ODE, one compartment.
    f.int32(2).emptyVector().emptyVector().boolean(false).emptyVector();
    // The first parser block belongs to the E(t=0) formula, whose text sits at offset 25 as
    // refusedBytes_data notes.
    parserBlock(f, "KIN/KOUT", {"Time", "C", "E", "KIN", "KOUT"});
    // The ODE text is written here as a plain string and again as the text of the second parser
    // block.
    f.nullString().int32(1).int32(3).int32(2).real(1).boolean(true).string("KIN*(1+SMAX*C/(SC50+C))-KOUT*E");
    f.reals({2.5}).nullString().string("UserDefined_ODE");
    parserBlock(f, "KIN*(1+SMAX*C/(SC50+C))-KOUT*E", {"Time", "C", "E", "KIN", "SMAX", "SC50", "KOUT"});
    f.real(0).emptyVector().int32(1).real(0.01).boolean(false).nullString().real(0.1).emptyVector();
    // The constraints.
    f.int32(0).emptyVector().emptyVector().emptyVector().emptyVector().int32(0).emptyVector().emptyVector();
    // Two sets: administration, effect compartment, flag, PD, PK.
    const QStringList pdNames = {"KIN", "SMAX", "SC50", "KOUT", "KIN", "KOUT"};
    // The repeated KIN and KOUT carry their own flags and, below, their own values (5 and 2
    // against 10 and 0.5); the reader has to keep the first of each.
    const QVector<bool> pdFlags = {true, false, true, true, false, false};
    // Two parameter sets, each written as administration, effect compartment, a flag, PD and PK.
    f.int32(2);
    group(f, {"Ka"}, {true}, {1});
    emptyGroup(f);
    f.boolean(false);
    group(f, pdNames, pdFlags, {10, 2, 3, 0.5, 5, 2});
    group(f, {"V", "CL"}, {true, true}, {10, 2});
    group(f, {"Ka"}, {true}, {1.1});
    emptyGroup(f);
    f.boolean(false);
    // The second set differs from the first in every value, so a check can tell which set a value
    // came from.
    group(f, pdNames, pdFlags, {11, 2.2, 3.3, 0.55, 6, 3});
    group(f, {"V", "CL"}, {true, true}, {11, 2.2});
    // The name is null, and four flags close the record.
    f.nullString().boolean(true).boolean(true).boolean(false).boolean(false);
    return f.bytes;
}

// Writes to a memory buffer and returns its bytes; every caller compares these bytes, so the write
// result is asserted.
QByteArray encoded(const QVector<designRecord> &designs)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool written = writeProject(buffer, designs);
    Q_ASSERT(written);
    return buffer.data();
}

// Reads the bytes back through readProject; the tests expect problem to be empty on success and
// designs to be empty on any refusal.
projectContents decoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readProject(buffer);
}

// The study of the current record entered through step 1 and the guess table: route, PK model, effect
// compartment, PD item and, for the user models, the formulas; every guess then typed as 0.5 + row / 7.
void enterStudy(MainWindow &w, int route, int pkModel, bool effectCompartment, const QString &pdItem,
                const QString &formula = QString(), const QString &initial = QString())
{
    using namespace studyInput;
    chooseRoute(&w, route);
    choosePkModel(&w, pkModel);
    useEffectCompartment(&w, effectCompartment);
    choosePdModel(&w, pdItem);
    // A null formula means the PD item takes no formula; the test for null rather than empty lets
    // a caller pass an empty formula if it needs one.
    if (!formula.isNull()) {
        typePdFormula(&w, formula);
        typeInitialEffect(&w, initial);
    }
    // As leaving step 1 does.
    w.resizeParameterTables();
    // Each row r gets 0.5 + r / 7, written with 17 significant digits so the typed text parses
    // back to the same double; row 2 gives 0.7857142857142857, which a table shows as 0.785714.
    for (int r = 0; r < widget<QTableWidget>(&w, "_2_0_tw_paraGuess")->rowCount(); ++r)
        typeGuess(&w, r, QString::number(0.5 + r / 7.0, 'g', 17));
}

// A window holding four studies, one per record, as leaving step 5 leaves them: a copy of the last record made
// current, then edited.
void enterFourStudies(MainWindow &w)
{
    enterStudy(w, 1, 1, false, "Emax");
    // The last record is copied and the copy is made current, so the next enterStudy edits only
    // the copy and the earlier records stay as entered.
    w.designs.append(w.designs.last());
    w.currentDesign = 1;
    enterStudy(w, 2, 2, true, "PD model given by a function", "emax*c/(ec50+c)+e0");
    w.designs.append(w.designs.last());
    w.currentDesign = 2;
    enterStudy(w, 3, 4, false, "PD model given by an ODE with an Initial Condition", "kin-kout*E", "10");
    w.designs.append(w.designs.last());
    w.currentDesign = 3;
    enterStudy(w, 3, 1, true, "Receptor Occupancy model");
    // The fourth record gets values other than the defaults in its constraints, name and flag, so
    // that a round trip is also checked on them.
    designRecord &last = w.designs[3];
    last.name = QStringLiteral("infusion, receptor occupancy");
    last.constraints.maxDoses = {100, 50};
    last.constraints.minDoses = {1, 0.5};
    last.constraints.windowStarts = {0.5, 4};
    last.constraints.windowEnds = {2, 12.25};
    last.constraints.auxVector = {1, 2};
    last.constraints.timeGrid = {0.5, 1, 1.5};
    // The two lists of dose levels differ in length, so a reader that assumed equal lengths would
    // not return them intact.
    last.constraints.doseLevels = {{0, 1, 10, 100}, {0, 0.5, 50}};
    last.constraints.numObs = 6;
    last.reservedFlag = true;
}

// One design per record to simulate and evaluate: infusions of 1 h, so every route has a schedule.
experimentDesign probeDesign()
{
    experimentDesign d;
    d.doseTimes = {0, 12};
    d.doseAmounts = {100, 50};
    // Every dose runs for 1 h, so a design of this shape can also be given to the infusion
    // studies.
    d.infusionDurations = {1, 1};
    d.observationTimes = {0.5, 1, 2, 4, 8, 13, 16, 24};
    d.prepared = true;
    return d;
}

using fileChange = std::function<void(QVector<designRecord> &)>;
using byteChange = std::function<void(QByteArray &)>;

// Overwrites four bytes at offset, most significant first, without changing the array's size;
// offset + 4 must not exceed the size.
void setInt32(QByteArray &bytes, int offset, qint32 v)
{
    qToBigEndian(v, bytes.data() + offset);
}

} // namespace

// Registering the two std::function types lets QTest::addColumn take them as data columns.
Q_DECLARE_METATYPE(fileChange)
Q_DECLARE_METATYPE(byteChange)

class tst_projectfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void goldenBytesOfAFreshWindow();
    void everyCarriedMemberComesBack();
    void derivedMembersAreRebuilt();
    void promptKeepsThePdPartBeforeIt();
    void refusedRecords_data();
    void refusedRecords();
    void refusedBytes_data();
    void refusedBytes();
    void truncatedAtEveryByte();
    void randomBytes();
    void mutatedFiles();
    void windowRoundTrip();
    void loadShowsTheCurrentRecord();
    void loadOnStepFiveListsTheLoadedDesigns();
    void loadKeepsTheListOnAnyError_data();
    void loadKeepsTheListOnAnyError();
    void disagreeingModelsAreRefused_data();
    void disagreeingModelsAreRefused();
    void studyStillInStepOneLoads();
    void nameListedTwiceOpensOnce();
    void timeGridIsLoadedInTimeOrder();
    void cancelledDialogsDoNothing();
    void failedWriteKeepsThePreviousFile();

private:
    MainWindow *window = nullptr;
    QScopedPointer<QTemporaryDir> scratch;
};

void tst_projectfile::initTestCase()
{
    dropDebugLines();
}

void tst_projectfile::init()
{
    window = new MainWindow;
    // Each test function and each data row gets an empty temporary directory; reset deletes the
    // previous one, and QTemporaryDir removes it with its files.
    scratch.reset(new QTemporaryDir);
}

void tst_projectfile::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_projectfile::goldenBytesOfAFreshWindow()
{
    fileBytes f;
    // One record, one model.
    f.int32(1).int32(1);
    // The model.
    f.int32(0).emptyVector().emptyVector().boolean(false).emptyVector();
    // A fresh model's parser blocks have a null text and no variables.
    parserBlock(f);
    f.nullString().int32(0).int32(0).int32(0).real(10).boolean(false).nullString().emptyVector().nullString();
    f.nullString();
    parserBlock(f);
    f.real(0).emptyVector().int32(0).real(1.49012e-08).boolean(false).nullString().real(0.1).emptyVector();
    // The constraints without the design.
    f.int32(0).emptyVector().emptyVector().emptyVector().emptyVector().int32(0).emptyVector().emptyVector();
    // One parameter set: administration, effect compartment, flag, PD, PK.
    f.int32(1);
    emptyGroup(f);
    emptyGroup(f);
    f.boolean(false);
    emptyGroup(f);
    emptyGroup(f);
    // Name and flags.
    f.nullString().boolean(false).boolean(false).boolean(false).boolean(false);

    // Any change to the order, width or set of members that writeProject writes makes this
    // comparison fail.
    QCOMPARE(encoded(window->designs), f.bytes);
}

void tst_projectfile::everyCarriedMemberComesBack()
{
    enterFourStudies(*window);
    designRecord &r = window->designs[1];
    model &m = r.models[0];
    m.name = QStringLiteral("named");
    m.auxTextA = QStringLiteral("a");
    // An empty string that is not null, so that the null marker and the length 0 are both
    // exercised.
    m.auxTextB = QString("");   // empty, not null
    m.eventTimes = {0, 12, 25};
    m.state = {1, 2, 3, 4};
    m.obsConcentration = {0.25};
    // The bit patterns of a tiny value and of negative zero survive only if the doubles travel
    // exactly; -0.0 compares equal to 0.0, but the byte comparison below tells them apart.
    m.obsEffect = {1e-300};
    m.obsEffectSite = {-0.0};
    // A second set with its flag set and a value that has no short decimal form.
    r.parameterSets << r.parameterSets[0];
    r.parameterSets[1].flag = true;
    r.parameterSets[1].pk.values[1] = 1.0 / 3.0;
    r.modelsValid = r.scheduleValid = true;

    const QByteArray bytes = encoded(window->designs);
    const projectContents contents = decoded(bytes);
    QCOMPARE(contents.problem, QString());
    QCOMPARE(contents.designs.size(), 4);
    // Encoding the decoded records has to give the same bytes, so every written member is read
    // back unchanged.
    QCOMPARE(encoded(contents.designs), bytes);
    // Null and empty strings stay apart.
    QVERIFY(contents.designs[0].name.isNull());
    QVERIFY(!contents.designs[1].models[0].auxTextB.isNull());
    // Nothing of the design travels.
    window->designs[0].constraints.design.observationTimes = {1, 2};
    window->designs[0].constraints.design.doseTimes = {0};
    window->designs[0].constraints.optimizeTimes = true;
    // The bytes stay the same after the design and optimizeTimes are changed, so none of them is
    // written.
    QCOMPARE(encoded(window->designs), bytes);
}

void tst_projectfile::derivedMembersAreRebuilt()
{
    enterFourStudies(*window);
    const projectContents contents = decoded(encoded(window->designs));
    QCOMPARE(contents.problem, QString());
    const experimentDesign d = probeDesign();
    for (int i = 0; i < 4; ++i) {
        model saved = window->designs[i].models[0];
        model loaded = contents.designs[i].models[0];
        // These are compared after decoding, so the reader has to rebuild them to what the entered
        // study had.
        QCOMPARE(loaded.pkStates, saved.pkStates);
        QCOMPARE(loaded.pkOde, saved.pkOde);
        // A user model keeps the built-in function of the choice before it, which nothing calls.
        if (!saved.userFormula) {
            QVERIFY(loaded.pdFunction == saved.pdFunction);
            QVERIFY(loaded.pdDerivative == saved.pdDerivative);
        }
        QCOMPARE(loaded.userFormula, saved.userFormula);
        // Parsed formulas are compared by the length of their postfix only.
        QCOMPARE(loaded.pdFormula.postfix.size(), saved.pdFormula.postfix.size());
        QCOMPARE(loaded.pdInitialFormula.postfix.size(), saved.pdInitialFormula.postfix.size());

        const parameters &p = window->designs[i].parameterSets[0];
        saved.simulate(d, p);
        loaded.simulate(d, contents.designs[i].parameterSets[0]);
        // Guards against an empty simulation, which would let the comparisons below pass with
        // nothing compared.
        QVERIFY(!saved.obsConcentration.isEmpty());
        QVERIFY2(sameValues(loaded.obsConcentration, saved.obsConcentration),
                 qPrintable(vectorMismatch(loaded.obsConcentration, saved.obsConcentration)));
        QVERIFY2(sameValues(loaded.obsEffect, saved.obsEffect),
                 qPrintable(vectorMismatch(loaded.obsEffect, saved.obsEffect)));
    }
}

// Choosing the PD prompt again keeps the PD part of the choice before it; a model that never had one has none,
// whatever its PD state count and ODE flag say.
void tst_projectfile::promptKeepsThePdPartBeforeIt()
{
    enterFourStudies(*window);
    QVector<designRecord> designs = window->designs;
    // Record 1 was Emax, so setting code 0 here tests that the prompt keeps that record's earlier
    // PD part.
    designs[0].models[0].pdModel = 0;
    model &fresh = designs[1].models[0];
    fresh.pdModel = 0;
    fresh.pdKind.clear();
    // An absurd state count and a set ODE flag on a model that never had a PD part; the loaded
    // model has to ignore both.
    fresh.pdStates = 100000000;
    fresh.pdOde = true;
    const projectContents contents = decoded(encoded(designs));
    QCOMPARE(contents.problem, QString());

    const model &emax = contents.designs[0].models[0];
    // Record 1 keeps the Emax function and its single PD state.
    QVERIFY(emax.pdFunction == pdEmax);
    QCOMPARE(emax.pdStates, 1);
    const model &none = contents.designs[1].models[0];
    QVERIFY(!none.pdFunction && !none.userFormula && !none.pdOde);
    // The state count comes back as 0 whatever was written.
    QCOMPARE(none.pdStates, 0);
}

void tst_projectfile::refusedRecords_data()
{
    QTest::addColumn<fileChange>("change");
    QTest::addColumn<QString>("problem");

    // Each change is applied to copies of the four records before encoding, and the expected
    // problem is compared in full.
    QTest::newRow("no records") << fileChange([](QVector<designRecord> &d) { d.clear(); }) << "it holds no design";
    QTest::newRow("route beyond the table")
        << fileChange([](QVector<designRecord> &d) { d[1].models[0].route = 4; })
        << "design 2: the administration route 4 is unknown";
    QTest::newRow("negative route") << fileChange([](QVector<designRecord> &d) { d[0].models[0].route = -1; })
                                    << "design 1: the administration route -1 is unknown";
    QTest::newRow("PK model beyond the table")
        << fileChange([](QVector<designRecord> &d) { d[0].models[0].pkModel = 8; })
        << "design 1: the PK model 8 is unknown";
    QTest::newRow("PD code beyond the catalogue")
        << fileChange([](QVector<designRecord> &d) { d[2].models[0].pdModel = 16; })
        << "design 3: the PD model code 16 is unknown";
    // Code 7 is the Emax code of record 1, so a user kind does not fit it.
    QTest::newRow("PD kind of another model")
        << fileChange([](QVector<designRecord> &d) { d[0].models[0].pdKind = "UserDefined_function"; })
        << "design 1: the PD kind \"UserDefined_function\" does not belong to the PD model code 7";
    QTest::newRow("record without a model") << fileChange([](QVector<designRecord> &d) { d[3].models.clear(); })
                                            << "design 4: it has no model or no parameter set";
    QTest::newRow("record without a parameter set")
        << fileChange([](QVector<designRecord> &d) { d[3].parameterSets.clear(); })
        << "design 4: it has no model or no parameter set";
    // With three names and three flags, one value fewer is refused, and the message gives all
    // three counts.
    QTest::newRow("values missing from a group")
        << fileChange([](QVector<designRecord> &d) { d[1].parameterSets[0].pd.values.removeLast(); })
        << "design 2: a parameter group holds 2 values and 3 flags for 3 parameters";
    QTest::newRow("negative group count") << fileChange([](QVector<designRecord> &d) {
        parameterGroup &g = d[1].parameterSets[0].administration;
        g.count = -1;
    }) << "design 2: a parameter group holds 1 values and 1 flags for -1 parameters";
    // The group is kept self-consistent, with one name, value and flag, so only the check against
    // the PK model refuses it.
    QTest::newRow("PK group shorter than the model reads") << fileChange([](QVector<designRecord> &d) {
        parameterGroup &g = d[0].parameterSets[0].pk;
        g.count = 1;
        g.values.resize(1);
        g.interested.resize(1);
    }) << "design 1: the PK model 1 has 1 parameters";
    QTest::newRow("PD group shorter than the built-in function reads") << fileChange([](QVector<designRecord> &d) {
        parameterGroup &g = d[3].parameterSets[0].pd;
        g = parameterGroup();
    }) << "design 4: the PD model has 0 parameters";
    // An empty operator string counts as damage even though every count still fits.
    QTest::newRow("damaged operator table")
        << fileChange([](QVector<designRecord> &d) { d[1].models[0].pdFormula.operatorStrings[0] = ""; })
        << "design 2: a formula has a damaged operator table";
    // 101 lies outside the 0 to 100 range of the spin box that shows this number.
    QTest::newRow("number of observations beyond the spin box")
        << fileChange([](QVector<designRecord> &d) { d[0].constraints.numObs = 101; })
        << "design 1: its number of observations 101 is not between 0 and 100";
}

void tst_projectfile::refusedRecords()
{
    QFETCH(fileChange, change);
    QFETCH(QString, problem);
    enterFourStudies(*window);
    QVector<designRecord> designs = window->designs;
    // The change is made on a copy, so the window's records are not touched.
    change(designs);
    const projectContents contents = decoded(encoded(designs));
    QCOMPARE(contents.problem, problem);
    // A refused file yields no designs at all, not the ones read before the fault.
    QVERIFY(contents.designs.isEmpty());
}

void tst_projectfile::refusedBytes_data()
{
    QTest::addColumn<byteChange>("change");
    QTest::addColumn<QString>("problem");

    // Offsets: 0 the record count, 4 the first record's model count, 8 its route, 12 the count of its first
    // vector of doubles.
    QTest::newRow("empty file") << byteChange([](QByteArray &b) { b.clear(); }) << "the file ends early";
    // A count larger than the bytes left in the file is refused on sight, before anything is
    // allocated for it.
    QTest::newRow("huge record count") << byteChange([](QByteArray &b) { setInt32(b, 0, 0x7fffffff); })
                                       << "it holds the count 2147483647, more than the rest of the file can hold";
    QTest::newRow("negative record count") << byteChange([](QByteArray &b) { setInt32(b, 0, -2); })
                                           << "it holds the negative count -2";
    QTest::newRow("negative model count") << byteChange([](QByteArray &b) { setInt32(b, 4, -1); })
                                          << "design 1: it holds the negative count -1";
    // Written through qint32, the count is still reported as the unsigned 4294967280.
    QTest::newRow("huge vector count")
        << byteChange([](QByteArray &b) { setInt32(b, 12, qint32(0xfffffff0)); })
        << "design 1: it holds the count 4294967280, more than the rest of the file can hold";
    // The doubles start at offset 16, right after their count, so (size - 16) / 8 doubles fit and
    // this count is one more; for 1000 bytes that is 984 / 8 + 1 = 124.
    QTest::newRow("vector count one beyond the file") << byteChange([](QByteArray &b) {
        setInt32(b, 12, (b.size() - 16) / 8 + 1);
    }) << QString("design 1: it holds the count %1, more than the rest of the file can hold");
    // A UTF-16 text cannot have an odd number of bytes, so the length 3 counts as damaged data
    // rather than an early end.
    QTest::newRow("odd string length") << byteChange([](QByteArray &b) {
        // The first model's E(t=0) formula text follows the route, two empty vectors, a bool and a vector.
        setInt32(b, 25, 3);
    }) << "design 1: it holds damaged data";
}

void tst_projectfile::refusedBytes()
{
    QFETCH(byteChange, change);
    QFETCH(QString, problem);
    enterFourStudies(*window);
    QByteArray bytes = encoded(window->designs);
    change(bytes);
    const projectContents contents = decoded(bytes);
    // setInt32 leaves the size unchanged, so the count is worked out from the same bytes the data
    // function used.
    if (problem.contains("%1"))
        problem = problem.arg((bytes.size() - 16) / 8 + 1);
    QCOMPARE(contents.problem, problem);
    QVERIFY(contents.designs.isEmpty());
}

void tst_projectfile::truncatedAtEveryByte()
{
    enterStudy(*window, 2, 1, false, "Linear");
    const QByteArray bytes = encoded(window->designs);
    // Every proper prefix, from the empty one on, has to be refused; n is the length printed when
    // one is not.
    for (int n = 0; n < bytes.size(); ++n) {
        const projectContents contents = decoded(bytes.left(n));
        QVERIFY2(!contents.problem.isEmpty(), qPrintable(QString::number(n)));
        QVERIFY(contents.designs.isEmpty());
    }
    // The whole file is accepted, so the refusals above come from the cut alone.
    QCOMPARE(decoded(bytes).problem, QString());
}

void tst_projectfile::randomBytes()
{
    // A fixed seed gives the same bytes on each run, so a failure can be reproduced.
    std::mt19937 generator(20261217);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n : {1, 3, 4, 7, 64, 1000, 100000}) {
        QByteArray bytes(n, 0);
        for (char &b : bytes)
            b = char(byte(generator));
        // A buffer of random bytes of any of these sizes must be refused, so the reader is not
        // tripped by any size it meets.
        QVERIFY(!decoded(bytes).problem.isEmpty());
    }
}

// Bytes changed, dropped, doubled and cut at random places of a file of four studies: the reader refuses or
// accepts, and what it accepts is written back to the same bytes.
void tst_projectfile::mutatedFiles()
{
    enterFourStudies(*window);
    const QByteArray original = encoded(window->designs);
    // A fixed seed makes the 3000 trials the same on each run.
    std::mt19937 generator(1217);
    // Gives a uniform value from 0 to n - 1; n must be positive, which is why the edit loop stops
    // when the bytes are empty.
    auto below = [&generator](int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); };
    for (int trial = 0; trial < 3000; ++trial) {
        QByteArray bytes = original;
        // Between one and four edits per trial.
        const int edits = 1 + below(4);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = below(bytes.size());
            switch (below(5)) {
            // The edits are a random byte, one flipped bit, 1 to 8 bytes removed, a copy of 1 to
            // 16 bytes from elsewhere inserted, and an int32 set to a single bit from 2^31 down to
            // 1, which stresses the counts.
            case 0: bytes[at] = char(below(256)); break;
            case 1: bytes[at] = char(bytes[at] ^ (1 << below(8))); break;
            case 2: bytes.remove(at, 1 + below(8)); break;
            case 3: bytes.insert(at, bytes.mid(below(bytes.size()), 1 + below(16))); break;
            // std::min keeps the four written bytes inside the array when at falls in the last
            // three bytes.
            default: setInt32(bytes, std::min(at, bytes.size() - 4), qint32(0x80000000u >> below(32))); break;
            }
        }
        const projectContents contents = decoded(bytes);
        if (contents.problem.isEmpty()) {
            // What is accepted has to survive a further write and read without a problem.
            QCOMPARE(decoded(encoded(contents.designs)).problem, QString());
        } else {
            // What is refused must come with no designs.
            QVERIFY(contents.designs.isEmpty());
        }
    }
}

// Four studies entered and evaluated through the window: each run's design is kept, and leaving step 5 starts
// the next study on a copy of it.
void tst_projectfile::windowRoundTrip()
{
    using namespace evaluatedStudy;
    window->show();
    runAnswers answers;
    // The example study gives the first record; the three studies below give the other three.
    evaluateExample(window, answers);
    const struct
    {
        int route;
        int pkModel;
        bool effectCompartment;
        QString pdItem;
        QString formula;
        QString initial;
        // The row of dose values that evaluate enters for each run.
        QStringList doseRow;
    } studies[] = {
        {2, 1, false, "PD model given by a function", "emax*c/(ec50+c)+e0", QString(), {"0", "100"}},
        {2, 4, false, "PD model given by an ODE with an Initial Condition", "kin*(1+C)-kout*E", "kin/kout",
         {"0", "100"}},
        {3, 2, true, "Receptor Occupancy model", QString(), QString(), {"0", "1", "100"}},
    };
    // Each pass starts at step 1 on the copy that leaving step 5 made, so the edits go to a new
    // record.
    for (const auto &study : studies) {
        goToStep(window, 1);
        studyInput::chooseRoute(window, study.route);
        studyInput::choosePkModel(window, study.pkModel);
        studyInput::useEffectCompartment(window, study.effectCompartment);
        studyInput::choosePdModel(window, study.pdItem);
        if (!study.formula.isNull()) {
            studyInput::typePdFormula(window, study.formula);
            studyInput::typeInitialEffect(window, study.initial);
        }
        goToStep(window, 2);
        auto *guesses = studyInput::widget<QTableWidget>(window, "_2_0_tw_paraGuess");
        for (int r = 0; r < guesses->rowCount(); ++r)
            studyInput::typeGuess(window, r, QString::number(0.5 + r / 7.0, 'g', 17));
        // Evaluating keeps the run's design in the current record, which is checked after the
        // loop.
        evaluate(window, answers, {study.doseRow});
    }
    QCOMPARE(window->designs.size(), 4);
    // On failure, the answers given to the run's questions are printed.
    for (const designRecord &r : qAsConst(window->designs))
        QVERIFY2(r.constraints.design.evaluated, qPrintable(answers.texts.join('\n')));

    const QString path = scratch->filePath("four.vuviz");
    {
        // The dialog recorder is scoped so that it is gone before the next one is made.
        fileDialogs dialogs(path);
        window->findChild<QAction *>("actionSave")->trigger();
        QCOMPARE(dialogs.captions, QStringList{"Save..."});
    }
    // A second window loads the file, so nothing the saving window holds can make the comparison
    // pass.
    MainWindow other;
    {
        fileDialogs dialogs(path);
        modalBoxes boxes;
        other.findChild<QAction *>("actionOpen")->trigger();
        QCOMPARE(dialogs.captions, QStringList{"Open..."});
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
    }
    QCOMPARE(other.designs.size(), 4);
    // Loading makes the first record current.
    QCOMPARE(other.currentDesign, 0);
    QCOMPARE(encoded(other.designs), encoded(window->designs));

    // Each loaded study predicts and evaluates its run's design as the one saved.
    for (int i = 0; i < 4; ++i) {
        const designRecord &saved = window->designs[i];
        const designRecord &loaded = other.designs[i];
        const experimentDesign &d = saved.constraints.design;
        fimResult before, after;
        // Copies of the models are used, since computeFim fills the predicted values on the model
        // it is given.
        model a = saved.models[0], b = loaded.models[0];
        before.computeFim(a, saved.parameterSets[0], d);
        after.computeFim(b, loaded.parameterSets[0], d);
        QVERIFY2(sameValues(b.obsConcentration, a.obsConcentration),
                 qPrintable(vectorMismatch(b.obsConcentration, a.obsConcentration)));
        QVERIFY2(sameValues(b.obsEffect, a.obsEffect), qPrintable(vectorMismatch(b.obsEffect, a.obsEffect)));
        // The saved design gives a finite log determinant, so the FIM comparison that follows is
        // not a comparison of failures.
        QVERIFY2(before.computed && std::isfinite(before.logDetFim), qPrintable(QString::number(i)));
        QVERIFY2(sameMatrix(after.fim, before.fim), qPrintable(matrixMismatch(after.fim, before.fim)));
    }
}

// The current record of a window in use is shown by its step widgets, and stays as the file holds it.
void tst_projectfile::loadShowsTheCurrentRecord()
{
    enterFourStudies(*window);
    // Record 0 gets observation windows and a count, which the step-3 table and spin box have to
    // show.
    opt_constrains &c = window->designs[0].constraints;
    c.windowStarts = {0.5, 4};
    c.windowEnds = {2, 12.25};
    c.numObs = 6;
    // The first PK value has more digits than a cell shows: the table shows 10.1235 while the
    // record has to keep 10.123456789.
    window->designs[0].parameterSets[0].pk.values = {10.123456789, 2.5};
    const QString path = scratch->filePath("shown.vuviz");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded(window->designs));
    file.close();

    // Another study in the window: effect compartment ticked, IC50, observation windows.
    MainWindow other;
    // The other window differs in every control checked below, so the load has to set each one.
    studyInput::chooseRoute(&other, 2);
    studyInput::choosePkModel(&other, 2);
    studyInput::useEffectCompartment(&other, true);
    studyInput::choosePdModel(&other, "IC50");
    scheduleInput::choose(&other, scheduleInput::optimiseTimes);
    scheduleInput::typeRows(scheduleInput::observationTable(&other), {{"1", "3"}, {"5", "7"}, {"9", "11"}});

    fileDialogs dialogs(path);
    modalBoxes boxes;
    other.findChild<QAction *>("actionOpen")->trigger();
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));

    // Record 0's route and PK model codes, both 1, are shown as index 1 of the two combo boxes.
    QCOMPARE(other.findChild<QComboBox *>("comboBox")->currentIndex(), 1);
    QCOMPARE(other.findChild<QComboBox *>("comboBox_2")->currentIndex(), 1);
    QVERIFY(!other.findChild<QCheckBox *>("checkBox")->isChecked());
    // Code 7 is "Emax", the item at index 8; index 7 is "IC50".
    QCOMPARE(other.findChild<QComboBox *>("comboBox_3")->currentText(), QStringLiteral("Emax"));
    // The two PK values come first, then the Emax guesses of rows 2 and 3: 0.5 + 2/7 and 0.5 +
    // 3/7, shown as 0.785714 and 0.928571.
    QCOMPARE(scheduleInput::cells(other.findChild<QTableWidget *>("_2_0_tw_paraGuess")),
             (QStringList{"10.1235", "2.5", "0.785714", "0.928571"}));
    // Each row reads start|end, and the last row, "|", is the empty entry row.
    QCOMPARE(scheduleInput::cells(scheduleInput::observationTable(&other)), (QStringList{"0.5|2", "4|12.25", "|"}));
    QCOMPARE(other.findChild<QSpinBox *>("_3_0_sb_numObs")->value(), 6);

    // Exactly as stored, in the window's step-3 mode; saving the tables on leaving step 3 keeps the windows.
    QCOMPARE(encoded(other.designs), encoded(window->designs));
    QVERIFY(other.designs[0].constraints.optimizeTimes);
    // The loaded record keeps the full precision, not the six digits shown.
    QCOMPARE(other.designs[0].parameterSets[0].pk.values[0], 10.123456789);
    bool timesStored = false;
    // Leaving step 3 writes the table back into the record, and the windows must come out as
    // loaded.
    scheduleInput::leaveStepThree(&other, &timesStored);
    QVERIFY(timesStored);
    QCOMPARE(other.designs[0].constraints.windowStarts, (QVector<double>{0.5, 4}));
    QCOMPARE(other.designs[0].constraints.windowEnds, (QVector<double>{2, 12.25}));
}

// Step 5 shows the results of the old list when a file is loaded: afterwards it lists the loaded designs, so that
// its name box, tables and exports act on what it shows.
void tst_projectfile::loadOnStepFiveListsTheLoadedDesigns()
{
    window->show();
    {
        runAnswers answers;
        // Evaluating the example reaches step 5 with results shown; the answers are scoped to that
        // run.
        evaluatedStudy::evaluateExample(window, answers);
    }
    MainWindow source;
    enterFourStudies(source);
    // The flags are set so that the loaded records count as checked throughout.
    for (designRecord &r : source.designs)
        r.modelsValid = r.parametersValid = r.scheduleValid = true;
    source.designs[0].name = QStringLiteral("loaded first");
    const QString path = scratch->filePath("four.vuviz");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded(source.designs));
    file.close();

    fileDialogs dialogs(path);
    modalBoxes boxes;
    window->findChild<QAction *>("actionOpen")->trigger();
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
    // Step 5 and the summary table list the four loaded designs, not the single evaluated one.
    QCOMPARE(window->findChild<QComboBox *>("_5_cb_designNumber")->count(), 4);
    QCOMPARE(window->findChild<QTableWidget *>("_4_3_tb_numSummary")->rowCount(), 4);
    QCOMPARE(window->findChild<QTextEdit *>("_5_te_designName")->toPlainText(), QStringLiteral("loaded first"));
    const QTableWidget *fim = window->findChild<QTableWidget *>("_5_2_tb_FIM");
    // The FIM table holds no text, so the old run's results are not shown against the loaded
    // designs.
    for (int r = 0; r < fim->rowCount(); ++r)
        for (int c = 0; c < fim->columnCount(); ++c)
            QVERIFY(!fim->item(r, c) || fim->item(r, c)->text().isEmpty());
    QCOMPARE(encoded(window->designs), encoded(source.designs));
}

void tst_projectfile::loadKeepsTheListOnAnyError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The window's message wraps the reader's problem; %1 becomes the file's path.
    QTest::newRow("empty file") << QByteArray() << "%1 is not a project file that can be read: the file ends early.";
    // Four zero bytes are the record count 0.
    QTest::newRow("no records") << QByteArray(4, 0) << "%1 is not a project file that can be read: it holds no design.";
    // The bytes stop inside design 1, so the problem is an early end within that design.
    QTest::newRow("cut short") << QByteArray::fromHex("000000010000000100000002")
                               << "%1 is not a project file that can be read: design 1: the file ends early.";
}

void tst_projectfile::loadKeepsTheListOnAnyError()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    enterFourStudies(*window);
    const QByteArray before = encoded(window->designs);
    const int current = window->currentDesign;

    const QString path = scratch->filePath("bad.vuviz");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    fileDialogs dialogs(path);
    modalBoxes boxes;
    window->findChild<QAction *>("actionOpen")->trigger();
    QCOMPARE(boxes.texts, QStringList{text.arg(path)});
    // The records and the current index are exactly as they were before the failed load.
    QCOMPARE(encoded(window->designs), before);
    QCOMPARE(window->currentDesign, current);
}

void tst_projectfile::disagreeingModelsAreRefused_data()
{
    QTest::addColumn<fileChange>("change");
    QTest::addColumn<QString>("problem");

    // Two rows share this message: with no PK model the check fails whether or not a PD model is
    // set.
    const QString noPkModel = "design 1: its models are marked as checked, but model 1 has no PK model";
    QTest::newRow("PD model without a PK model")
        << fileChange([](QVector<designRecord> &d) { d[0].models[0].pkModel = pkNone; }) << noPkModel;
    QTest::newRow("neither a PK nor a PD model") << fileChange([](QVector<designRecord> &d) {
        model &m = d[0].models[0];
        m.pkModel = pkNone;
        m.pdModel = 0;
        m.pdKind.clear();
    }) << noPkModel;
    // The second model needs more PK parameters than sets copied for the first one hold, which the
    // count check catches.
    QTest::newRow("second model read with sets sized for the first") << fileChange([](QVector<designRecord> &d) {
        model second = d[0].models[0];
        second.pkModel = pkThreeCompartment;
        d[0].models << second;
        d[0].parameterSets << d[0].parameterSets[0];
    }) << "design 1: the PK model 3 has 2 parameters";
    // Evaluated, the schedule check cleared the durations for the bolus model and the run read them past their end.
    QTest::newRow("an infusion model and a bolus model") << fileChange([](QVector<designRecord> &d) {
        // Record 4 was entered with route 3; the copy given the bolus route makes the two models
        // differ.
        designRecord &r = d[3];
        r.models << r.models[0];
        r.models[1].route = routeBolus;
        r.parameterSets << r.parameterSets[0];
    }) << "design 4: its models differ in route: model 2 has the administration route 1, model 1 the route 3";
}

// Files the program's own writer makes from records whose models disagree with each other or with the parameter
// sets. Loaded, the preview drawn on leaving step 2 would simulate every model with its parameter set past the ends
// of their vectors.
void tst_projectfile::disagreeingModelsAreRefused()
{
    QFETCH(fileChange, change);
    QFETCH(QString, problem);
    MainWindow source;
    enterFourStudies(source);
    QVector<designRecord> designs = source.designs;
    // The flags are set so that the reader checks the models against each other and against the
    // sets; studyStillInStepOneLoads shows that an unchecked record is not checked this way.
    for (designRecord &r : designs)
        r.modelsValid = r.parametersValid = r.scheduleValid = true;
    change(designs);
    const QString path = scratch->filePath("crafted.vuviz");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The writer accepts these records; only the reader refuses them.
    QVERIFY(writeProject(file, designs));
    file.close();

    // The window holds a checked study at step 2, so that going to step 3 draws a preview.
    studyInput::enterExampleStudy(window);
    evaluatedStudy::goToStep(window, 2);
    const QByteArray before = encoded(window->designs);
    {
        fileDialogs dialogs(path);
        modalBoxes boxes;
        window->findChild<QAction *>("actionOpen")->trigger();
        QCOMPARE(boxes.texts,
                 QStringList{QString("%1 is not a project file that can be read: %2.").arg(path, problem)});
    }
    // The refused load leaves the window's records untouched.
    QCOMPARE(encoded(window->designs), before);
    modalBoxes boxes;
    // Going on to step 3 draws the preview of the kept study without any message, and the PK plot
    // has at least one graph.
    evaluatedStudy::goToStep(window, 3);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
    QVERIFY(window->findChild<QCustomPlot *>("PK_plot")->graphCount() > 0);
}

// A record whose models were never checked is not simulated until they pass: a study saved while step 1 still
// lacks its PK model loads.
void tst_projectfile::studyStillInStepOneLoads()
{
    // A fresh window's records load without a problem.
    QCOMPARE(decoded(encoded(window->designs)).problem, QString());
    enterFourStudies(*window);
    QVector<designRecord> designs = window->designs;
    designs[0].models[0].pkModel = pkNone;
    // With the models not marked checked, a missing PK model does not stop the load.
    designs[0].modelsValid = false;
    const projectContents contents = decoded(encoded(designs));
    QCOMPARE(contents.problem, QString());
    // No PK model gives zero PK states.
    QCOMPARE(contents.designs[0].models[0].pkStates, 0);
}

// A name is one parameter: the file opens with each name once, its first value and flag, in every set alike, and both
// formulas read that value.
void tst_projectfile::nameListedTwiceOpensOnce()
{
    const projectContents contents = decoded(repeatedNamesFile());
    QCOMPARE(contents.problem, QString());
    const designRecord &r = contents.designs[0];
    const QStringList names = {"KIN", "SMAX", "SC50", "KOUT"};
    // Each name keeps the value of its first listing: KIN is 10, not 5, in the first set and 11,
    // not 6, in the second.
    const QVector<QVector<double>> values = {{10, 2, 3, 0.5}, {11, 2.2, 3.3, 0.55}};
    for (int k = 0; k < 2; ++k) {
        const parameterGroup &pd = r.parameterSets[k].pd;
        QCOMPARE(pd.names, names);
        QCOMPARE(pd.count, 4);
        QCOMPARE(pd.values, values[k]);
        QCOMPARE(pd.interested, (QVector<bool>{true, false, true, true}));
    }
    QCOMPARE(r.models[0].formulaParameterNames(), names);
    // E(t=0) is KIN/KOUT with the first values, 10 / 0.5 = 20.
    QCOMPARE(r.models[0].pdInitialValue(r.parameterSets[0]), 20.0);
    // Writing and reading again gives the same bytes, so the merged names stay merged.
    QCOMPARE(encoded(decoded(encoded(contents.designs)).designs), encoded(contents.designs));

    // The window lists each name once in step 2.
    const QString path = scratch->filePath("repeated.vuviz");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(repeatedNamesFile());
    file.close();
    fileDialogs dialogs(path);
    modalBoxes boxes;
    window->findChild<QAction *>("actionOpen")->trigger();
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
    QCOMPARE(encoded(window->designs), encoded(contents.designs));
    const QTableWidget *guesses = window->findChild<QTableWidget *>("_2_0_tw_paraGuess");
    // The guess table shows Ka, then V and CL, then each PD name once: 1, 10, 2, 10, 2, 3, 0.5.
    QCOMPARE(scheduleInput::cells(guesses), (QStringList{"1", "10", "2", "10", "2", "3", "0.5"}));
    // The formula parameters are listed once each, separated by blanks.
    QCOMPARE(window->findChild<QTextEdit *>("textEdit_4")->toPlainText(), QStringLiteral("KIN SMAX SC50 KOUT"));
}

void tst_projectfile::timeGridIsLoadedInTimeOrder()
{
    enterFourStudies(*window);
    QVector<designRecord> designs = window->designs;
    // Unsorted, with 0.5 twice; the loaded grid is sorted and keeps the duplicate.
    designs[3].constraints.timeGrid = {1.5, 0.5, 1, 0.5};
    const projectContents contents = decoded(encoded(designs));
    QCOMPARE(contents.problem, QString());
    QCOMPARE(contents.designs[3].constraints.timeGrid, (QVector<double>{0.5, 0.5, 1, 1.5}));
}

void tst_projectfile::cancelledDialogsDoNothing()
{
    const QByteArray before = encoded(window->designs);
    // An empty path makes both file dialogs act as cancelled.
    fileDialogs dialogs{QString()};
    modalBoxes boxes;
    window->findChild<QAction *>("actionSave")->trigger();
    window->findChild<QAction *>("actionOpen")->trigger();
    QCOMPARE(dialogs.captions, (QStringList{"Save...", "Open..."}));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(encoded(window->designs), before);
    // The scratch directory is still empty, so the cancelled save created no file.
    QVERIFY(QDir(scratch->path()).entryList(QDir::Files).isEmpty());
}

// The disk fills up while the file is written: the message names the file, and the previous one is intact.
void tst_projectfile::failedWriteKeepsThePreviousFile()
{
    const QString path = scratch->filePath("project.vuviz");
    QFile previous(path);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    // The earlier file holds the bytes of a fresh window.
    const QByteArray old = encoded(window->designs);
    previous.write(old);
    previous.close();

    enterFourStudies(*window);
    // The four studies need more than 100 bytes beyond the old file, so the size limit below has
    // to make the write fail.
    QVERIFY(encoded(window->designs).size() > old.size() + 100);
    fileDialogs dialogs(path);
    modalBoxes boxes;
    {
        // The limit is scoped so that it is lifted before the old file is read back.
        fileSizeLimit limit(old.size() + 100);
        window->findChild<QAction *>("actionSave")->trigger();
    }
    QCOMPARE(dialogs.captions, QStringList{"Save..."});
    QCOMPARE(boxes.titles, QStringList{"Unable to save file"});
    // value(0) gives an empty string when no box was shown, so the check fails instead of indexing
    // past the end.
    QVERIFY2(boxes.texts.value(0).startsWith("Unable to write " + path), qPrintable(boxes.texts.value(0)));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    // The failed save left the earlier file's bytes unchanged.
    QCOMPARE(previous.readAll(), old);
}

QTEST_MAIN(tst_projectfile)
#include "tst_projectfile.moc"
