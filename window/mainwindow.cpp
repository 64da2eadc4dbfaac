// Construction of the main window into its start state.
#include "window/mainwindow.h"

#include "results/plots.h"
#include "window/residualfields.h"
#include "window/wholetextontab.h"

#include "ui_mainwindow.h"

#include <QComboBox>
#include <QHeaderView>

#include <initializer_list>
#include <utility>

namespace {

void hideAll(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->hide();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);

    designs.resize(1);
    designRecord &record = designs[currentDesign];
    record.parameterSets.resize(1);
    record.models.resize(1);
    record.models[0].resetDefaults();

    // Each text runs its field's slot, so every model stores the value as shown (six significant digits).
    for (const residualField &f : residualFieldsOf(*ui))
        f.field->setPlainText(QString("%1").arg(record.models[0].*f.sd, 0, 'g', -1));

    hideAll({ui->_3_0_lb_numObs, ui->_3_0_sb_numObs, ui->_4_sb_numDiscreteTime, ui->_4_te_discreteTime,
             ui->_4_te_discreteTimeScale, ui->_4_lb_timeGridProblem, ui->_5_4_te_report, ui->_5_2_tb_paraEstUn,
             ui->_5_pb_reopt});

    // The preview is observed from 0.1 h up to 10 h.
    resetPreviewDesign(1);

    if (ui->toolBox->currentIndex() != 0) {
        previousPage = -1;
        ui->toolBox->setCurrentIndex(0);
    }

    // The steps show these again as the user completes the inputs before them.
    hideAll({ui->_1_frame_2, ui->_1_frame_3, ui->_1_frame_4, ui->_2_frame_2, ui->_2_frame_3, ui->tabWidget_2,
             ui->_3_0_cb_doseOpt, ui->_3_0_cb_optObs, ui->_3_frame_1, ui->_3_frame_2, ui->_4_5_cb_simultaneous,
             ui->label_12, ui->_4_0_te_ED_paras});

    connect(ui->actionSave, SIGNAL(triggered()), this, SLOT(saveModels()));
    connect(ui->actionOpen, SIGNAL(triggered()), this, SLOT(loadModels()));
    // The paste-menu slots are already bound by name; connecting them again would open each menu twice.
    for (QTableWidget *table : {ui->_2_0_tw_paraGuess, ui->_3_0_tb_obs_time, ui->_2_1_tw_paraEst})
        table->setContextMenuPolicy(Qt::CustomContextMenu);

    const QCP::Interactions interactions =
        QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes | QCP::iSelectLegend;
    ui->PK_plot->setInteractions(interactions);
    ui->PD_plot->setInteractions(interactions);
    fitValueLabelAtEveryLayout(ui->PK_plot);
    fitValueLabelAtEveryLayout(ui->PD_plot);
    connect(ui->PK_plot, SIGNAL(mousePress(QMouseEvent *)), this, SLOT(mousePressPK()));
    connect(ui->PK_plot, SIGNAL(mouseWheel(QWheelEvent *)), this, SLOT(mouseWheelPK()));
    connect(ui->PD_plot, SIGNAL(mousePress(QMouseEvent *)), this, SLOT(mousePressPD()));
    connect(ui->PD_plot, SIGNAL(mouseWheel(QWheelEvent *)), this, SLOT(mouseWheelPD()));
    // A summary row's header names its design and selects the row: it shows that design, as a click on one of the
    // row's cells does, so that the row highlighted is the design "Delete this Design" removes.
    connect(ui->_4_3_tb_numSummary->verticalHeader(), &QHeaderView::sectionClicked, ui->_5_cb_designNumber,
            &QComboBox::setCurrentIndex);

    // The guess table's one column stretches over the table, which the step's other frames may leave narrower than
    // its header: the column then widens past the table, to be scrolled by the pixel, rather than cut it short.
    QHeaderView *guessHeader = ui->_2_0_tw_paraGuess->horizontalHeader();
    guessHeader->setMinimumSectionSize(guessHeader->sectionSizeHint(0));

    // Step 2 shows only its parameter tab; the data tab's widgets stay children of the window.
    ui->_2_0_tw_data->removeTab(1);

    hideAll({ui->_4_5_cb_roughOpt, ui->_4_5_sb_roughOptSize});

    // Tab into a text field of steps 2 to 4 selects what it shows, as in a line edit: a number typed replaces the
    // one shown instead of being put before it, which would leave another number, unnoticed.
    for (int step : {stepTwo, stepThree, stepFour})
        selectWholeTextOnTab(ui->toolBox->widget(step));
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::resetPreviewDesign(int firstSample)
{
    plotDesign = experimentDesign();
    plotDesign.doseTimes = {0.0};
    plotDesign.doseAmounts = {10.0};
    plotDesign.infusionDurations = {1.0};
    plotDesign.prepared = true;
    plotDesign.observationTimes.resize(100);
    // Products, not running sums, so that every time is exact to the last bit.
    for (int i = 0; i < plotDesign.observationTimes.size(); ++i)
        plotDesign.observationTimes[i] = (firstSample + i) * 0.1;
}
