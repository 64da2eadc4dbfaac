// Tests of the main window's start state, its connections, and the start and end of the application.
#include "window/mainwindow.h"

#include "popupmenus.h"

#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <cmath>

namespace {

// QObject::receivers is protected; a member pointer named through a derived class reaches it.
struct receiverCount : QObject
{
    // Pointer-to-member access through a derived class is allowed for protected members, and the
    // pointer can be applied to any QObject. signal must be in SIGNAL() form, as receivers
    // expects.
    static int of(const QObject *sender, const char *signal)
    {
        return (sender->*(&receiverCount::receivers))(signal);
    }
};

// The signal reaches this slot of the window through exactly one connection: taking the slot's
// connections away removes one receiver.
void verifyOneConnection(QObject *sender, const char *signal, MainWindow *window, const char *slot)
{
    // Counted before disconnecting. If the slot were connected twice, disconnect would remove both
    // connections and the difference would be 2. If it were not connected at all, disconnect
    // returns false. Either way the check fails.
    const int before = receiverCount::of(sender, signal);
    QVERIFY(QObject::disconnect(sender, signal, window, slot));
    QCOMPARE(before - receiverCount::of(sender, signal), 1);
}

QStringList &warnings()
{
    // A function-local static lets recordWarning, a plain function handler, reach the list. The
    // test clears it before each use.
    static QStringList list;
    return list;
}

void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Debug and info messages are ignored; warnings and anything more severe are recorded with
    // their text.
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings() << text;
}

} // namespace

class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a newly built window. cleanup deletes it even after a failed check, so a
    // change made by one test cannot reach the next.
    void init();
    void cleanup();

    void constructsWithoutWarnings();
    void residualErrorFields();
    void residualFieldEditsReachEveryModel_data();
    void residualFieldEditsReachEveryModel();
    void startRecordAndPage();
    void previewDesign();
    void stepOneShowsOnlyTheRoute();
    void dataTabRemoved();
    void contextMenuRequestsReachTheirSlotOnce_data();
    void contextMenuRequestsReachTheirSlotOnce();
    void plotInteractionsAndMouseSlots();
    void projectActionsConnected();
    void applicationQuitsWhenTheWindowCloses();
    void executableStartsOffscreen();

private:
    MainWindow *window = nullptr;
};

void tst_mainwindow::init()
{
    window = new MainWindow;
}

void tst_mainwindow::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_mainwindow::constructsWithoutWarnings()
{
    // Slots that name no widget or signal; the automatic connection by name reports each of them.
    const QStringList unbound = {"on_checkBox_3_stateChanged(int)", "on__5_cb_modelNumber_currentIndexChanged(int)"};

    warnings().clear();
    // The recording handler is installed only while a window is built and destroyed. The previous
    // handler is back before the checks so failures print normally.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    // Built and destroyed at once, so only messages from constructing and tearing down a window
    // are counted.
    delete new MainWindow;
    qInstallMessageHandler(previous);

    for (const QString &w : qAsConst(warnings())) {
        // Each recorded message must be exactly the connectSlotsByName notice for one of the two
        // listed slots. Any other message fails the test with its text. The notices themselves
        // need not appear.
        const bool expected = std::any_of(unbound.begin(), unbound.end(), [&](const QString &slot) {
            return w == "QMetaObject::connectSlotsByName: No matching signal for " + slot;
        });
        QVERIFY2(expected, qPrintable(w));
    }
}

void tst_mainwindow::residualErrorFields()
{
    // The form's start texts of the four residual-error fields.
    const QPair<const char *, QString> texts[] = {
        {"PTE_PKadd", "1.49012e-08"}, {"PTE_PDadd", "10"}, {"PTE_PKprop", "0.1"}, {"PTE_PDprop", "0"}};
    for (const auto &t : texts)
        QCOMPARE(window->findChild<QPlainTextEdit *>(t.first)->toPlainText(), t.second);

    // The fields' slots store the values as shown, not the defaults behind them.
    const model &m = window->designs[0].models[0];
    QCOMPARE(m.pkAddSd, 1.49012e-08);
    // 2^-26 is about 1.4901161e-08, and its six-digit display is the field's text. QCOMPARE on
    // doubles tolerates tiny differences, so this exact inequality shows the model holds the
    // parsed text rather than 2^-26.
    QVERIFY(m.pkAddSd != std::ldexp(1.0, -26));
    QCOMPARE(m.pdAddSd, 10.0);
    QCOMPARE(m.pkPropSd, 0.1);
    QCOMPARE(m.pdPropSd, 0.0);
}

void tst_mainwindow::residualFieldEditsReachEveryModel_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("pkProp");
    QTest::addColumn<double>("pkAdd");
    QTest::addColumn<double>("pdProp");
    QTest::addColumn<double>("pdAdd");

    // The four columns after the text are the values every model must hold afterwards. For
    // example, typing 0.3 into PTE_PDprop changes only pdPropSd, from 0 to 0.3, and leaves the
    // other three at their start values.
    QTest::newRow("PD proportional") << "PTE_PDprop" << "0.3" << 0.1 << 1.49012e-08 << 0.3 << 10.0;
    QTest::newRow("PK proportional") << "PTE_PKprop" << "0.25" << 0.25 << 1.49012e-08 << 0.0 << 10.0;
    QTest::newRow("PK additive") << "PTE_PKadd" << "2e-3" << 0.1 << 0.002 << 0.0 << 10.0;
    QTest::newRow("PD additive") << "PTE_PDadd" << "1.5" << 0.1 << 1.49012e-08 << 0.0 << 1.5;
    // Text that is not a finite number is ignored: each of these rows expects all four start
    // values unchanged.
    QTest::newRow("not a number is ignored") << "PTE_PDprop" << "x" << 0.1 << 1.49012e-08 << 0.0 << 10.0;
    QTest::newRow("empty is ignored") << "PTE_PKadd" << "" << 0.1 << 1.49012e-08 << 0.0 << 10.0;
    QTest::newRow("nan is ignored") << "PTE_PDadd" << "nan" << 0.1 << 1.49012e-08 << 0.0 << 10.0;
    QTest::newRow("inf is ignored") << "PTE_PKprop" << "inf" << 0.1 << 1.49012e-08 << 0.0 << 10.0;
}

void tst_mainwindow::residualFieldEditsReachEveryModel()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, pkProp);
    QFETCH(double, pkAdd);
    QFETCH(double, pdProp);
    QFETCH(double, pdAdd);

    designRecord &record = window->designs[window->currentDesign];
    // A copy of the first model is appended, so the loop shows an edit reaches every model of the
    // current record, not only the first.
    record.models << record.models[0];
    // setPlainText emits the field's change signal, and its slot parses the text into the models.
    window->findChild<QPlainTextEdit *>(field)->setPlainText(text);
    for (const model &m : qAsConst(record.models)) {
        QCOMPARE(m.pkPropSd, pkProp);
        QCOMPARE(m.pkAddSd, pkAdd);
        QCOMPARE(m.pdPropSd, pdProp);
        QCOMPARE(m.pdAddSd, pdAdd);
    }
}

void tst_mainwindow::startRecordAndPage()
{
    QCOMPARE(window->designs.size(), 1);
    QCOMPARE(window->currentDesign, 0);
    QCOMPARE(window->previousPage, 0);
    QCOMPARE(window->findChild<QToolBox *>("toolBox")->currentIndex(), 0);
    // The window starts on the first design, the first tool-box page and a dark red plot colour.
    QCOMPARE(window->plotColor, QColor(153, 0, 0, 255));

    const designRecord &record = window->designs[0];
    QCOMPARE(record.models.size(), 1);
    const model &m = record.models[0];
    QCOMPARE(m.route, 0);
    QCOMPARE(m.pkModel, 0);
    QCOMPARE(m.pdModel, 0);
    QVERIFY(!m.effectCompartment);
    QCOMPARE(record.parameterSets.size(), 1);
    const parameters &p = record.parameterSets[0];
    // No group holds a parameter before any model is chosen.
    for (const parameterGroup *g : {&p.administration, &p.pk, &p.effectCompartment, &p.pd})
        QCOMPARE(g->count, 0);
    // Nothing entered yet is valid: models, parameters and schedule.
    QVERIFY(!record.modelsValid && !record.parametersValid && !record.scheduleValid);

    // The step combos stay where the form put them.
    const QPair<const char *, int> indexes[] = {
        {"comboBox", 0}, {"comboBox_2", 0}, {"comboBox_3", 0}, {"_2_0_cb_confGuess_PK", 11},
        {"_2_0_cb_confGuess_PD", 11}, {"_2_0_cb_paraInterests", 3}, {"_3_cb_whatToOptimize", 4}};
    for (const auto &i : indexes)
        QCOMPARE(window->findChild<QComboBox *>(i.first)->currentIndex(), i.second);
}

void tst_mainwindow::previewDesign()
{
    // The design plotted before any study: one dose of 10 at time 0 lasting 1, observed at 100
    // times.
    const experimentDesign &d = window->plotDesign;
    QVERIFY(d.prepared);
    QCOMPARE(d.doseTimes, QVector<double>{0.0});
    QCOMPARE(d.doseAmounts, QVector<double>{10.0});
    QCOMPARE(d.infusionDurations, QVector<double>{1.0});
    QCOMPARE(d.observationTimes.size(), 100);
    QCOMPARE(d.observationTimes.first(), 0.1);
    QCOMPARE(d.observationTimes.last(), 10.0);
    // Products, not running sums: every time is exact to the last bit.
    for (int i = 0; i < 100; ++i)
        QVERIFY(d.observationTimes[i] == (i + 1) * 0.1);
}

void tst_mainwindow::stepOneShowsOnlyTheRoute()
{
    window->show();
    // Waits until the window is exposed so that isVisible reflects the window as shown.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->findChild<QWidget *>("_1_frame_1")->isVisible());
    // Only the route frame of step 1 is visible at the start; the other three frames stay hidden.
    for (const char *name : {"_1_frame_2", "_1_frame_3", "_1_frame_4"})
        QVERIFY2(!window->findChild<QWidget *>(name)->isVisible(), name);
    // Both plots are visible from the start, before any model is chosen.
    QVERIFY(window->findChild<QWidget *>("PK_plot")->isVisible());
    QVERIFY(window->findChild<QWidget *>("PD_plot")->isVisible());
}

void tst_mainwindow::dataTabRemoved()
{
    auto *tabs = window->findChild<QTabWidget *>("_2_0_tw_data");
    // Only the Parameters tab remains in the tab widget.
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Parameters"));
    for (const char *name : {"tab_2", "_2_1_tw_paraEst", "_2_1_tw_data", "_2_1_tb_doseAmount"}) {
        auto *w = window->findChild<QWidget *>(name);
        QVERIFY2(w, name);
        // The removed tab and its widgets still exist as children of the window but are not
        // visible within it.
        QVERIFY2(!w->isVisibleTo(window), name);
    }
}

void tst_mainwindow::contextMenuRequestsReachTheirSlotOnce_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("_2_0_tw_paraGuess") << QByteArray(SLOT(on__2_0_tw_paraGuess_customContextMenuRequested(QPoint)));
    QTest::newRow("_3_0_tb_obs_time") << QByteArray(SLOT(on__3_0_tb_obs_time_customContextMenuRequested(QPoint)));
    QTest::newRow("_2_1_tw_paraEst") << QByteArray(SLOT(on__2_1_tw_paraEst_customContextMenuRequested(QPoint)));
}

void tst_mainwindow::contextMenuRequestsReachTheirSlotOnce()
{
    QFETCH(QByteArray, slot);
    // The data tag is the table's object name.
    auto *table = window->findChild<QTableWidget *>(QTest::currentDataTag());
    // Without the custom policy, a right click would not emit customContextMenuRequested.
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);

    // A right click emits one request, which opens one menu ...
    {
        QSignalSpy requests(table, &QWidget::customContextMenuRequested);
        // Scoped so that the spy and the menu helper end before the connection count is taken.
        popupMenus dismissed{QString()};
        rightClick(table);
        QCOMPARE(requests.count(), 1);
        // One request opened exactly one menu, so no second connection shows another.
        QCOMPARE(dismissed.shown.size(), 1);
    }

    // ... and the request runs its slot once: one connection, to that slot.
    verifyOneConnection(table, SIGNAL(customContextMenuRequested(QPoint)), window, slot.constData());
}

void tst_mainwindow::plotInteractionsAndMouseSlots()
{
    auto *pk = window->findChild<QCustomPlot *>("PK_plot");
    auto *pd = window->findChild<QCustomPlot *>("PD_plot");
    for (QCustomPlot *plot : {pk, pd})
        QCOMPARE(int(plot->interactions()), 0x3b);
    // Each plot's mouse press and wheel signals reach their own slot through exactly one
    // connection.
    verifyOneConnection(pk, SIGNAL(mousePress(QMouseEvent *)), window, SLOT(mousePressPK()));
    verifyOneConnection(pk, SIGNAL(mouseWheel(QWheelEvent *)), window, SLOT(mouseWheelPK()));
    verifyOneConnection(pd, SIGNAL(mousePress(QMouseEvent *)), window, SLOT(mousePressPD()));
    verifyOneConnection(pd, SIGNAL(mouseWheel(QWheelEvent *)), window, SLOT(mouseWheelPD()));
}

void tst_mainwindow::projectActionsConnected()
{
    // Save and Open each run their project slot through exactly one connection.
    verifyOneConnection(window->findChild<QAction *>("actionSave"), SIGNAL(triggered()), window, SLOT(saveModels()));
    verifyOneConnection(window->findChild<QAction *>("actionOpen"), SIGNAL(triggered()), window, SLOT(loadModels()));
}

void tst_mainwindow::applicationQuitsWhenTheWindowCloses()
{
    window->show();
    // The single shot fires once exec's event loop runs. Closing the last window ends the loop, so
    // exec returns 0 instead of waiting.
    QTimer::singleShot(0, window, &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
}

void tst_mainwindow::executableStartsOffscreen()
{
    // The application's executable is expected one directory above the test's own.
    const QString program = QCoreApplication::applicationDirPath() + "/../vuviz-eror";
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    QVERIFY(process.waitForStarted());
    // Still running after a second: the window came up and the event loop waits for the user.
    QVERIFY(!process.waitForFinished(1000));
    QCOMPARE(process.state(), QProcess::Running);
    // Killed and then waited for, so that its standard error is complete and no process outlives
    // the test.
    process.kill();
    process.waitForFinished();

    // Only the offscreen platform's own notices may appear.
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        const bool platformNotice = line.isEmpty() || line.startsWith("QStandardPaths: XDG_RUNTIME_DIR")
                                    || line.contains("does not support propagateSizeHints");
        QVERIFY2(platformNotice, line.constData());
    }
}

QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
