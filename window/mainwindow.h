// The program's one window: the five study steps, the design list they edit, and the preview plots.
#pragma once

#include "design/designoptimizer.h"
#include "model/experimentdesign.h"
#include "design/designrecord.h"
#include "results/curvecache.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QVector>

#include <optional>

class QPlainTextEdit;
class QTableWidget;
class Ui_MainWindow;
class finishedRun;

// A cell of a table by its row and column; none while the row is -1.
struct tableCell
{
    int row = -1;
    int column = -1;
};

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QVector<designRecord> designs;
    int currentDesign = 0;
    // The tool-box page being left on a page change; -1 while the window switches the page itself.
    int previousPage = 0;
    // Serves only the hidden re-run button; runs started on entering step 5 use an optimizer of their own.
    designOptimizer optimizer;
    // Input of the PK and PD preview plots.
    experimentDesign plotDesign;
    // Pen of the PK and PD curves; the residual-error bands use it with alpha 100.
    QColor plotColor{153, 0, 0, 255};
    Ui_MainWindow *ui = nullptr;

    // Operations of the steps that the page change, the project loader and the steps themselves share.
    // Step 2: one row of the guess table per parameter of set 0, with the step-5 FIM and CV tables to match.
    void resizeParameterTables();
    // Step 2: the four residual SDs of the first model from the error and LOQ inputs, shown in the step-4 fields;
    // unchanged while any input is not a finite number.
    void readResidualErrors();
    // What the user is told when a step may not be left, and the input to correct first when there is one on screen.
    struct inputProblem
    {
        QString text;
        QWidget *field = nullptr;
        // Where the field is a schedule table: the cell at fault, which is marked and made current.
        tableCell cell{};
    };
    // A PD parameter's guess and interest flag by its name.
    using guessesByName = QHash<QString, std::pair<double, bool>>;
    // Step 2: why the step may not be left: a guess cell or an error or LOQ input that is not a finite number (the
    // last one found); no text when all are numbers.
    inputProblem stepTwoInputProblem() const;
    // Step 3: each setup saves its table under the old mode, then rebuilds it from the record, unless the table
    // keeps its columns and holds a marked cell; each save reads its table into the record, a cell that is not a
    // number as NaN, and is false when a cell was marked or the columns are not those of the mode.
    void setupObservationTable();
    void setupDoseTable();
    bool saveTimeOptConTables();
    bool saveDoseOptConTables();
    // Step 4: the candidate grids of the current record rebuilt from the step-4 widgets and shown, and the robust
    // parameter sets drawn again.
    void rebuildTimeGrid();
    // The step-4 field that sets the time grid now: the spacing unless its field is blank, else the number of points.
    QWidget *timeGridSetting() const;
    void rebuildDoseLevels();
    void generateParameterSets();
    // Step 4: the first residual-error field, in the order of the form, whose text is not one number a study may
    // run with, named as its mark names it; no text when all four hold one.
    inputProblem residualFieldProblem() const;

private slots:
    // Step 1: model structure and PD catalogue (mainwindow_step1.cpp)
    void on_comboBox_currentIndexChanged(int index);
    void on_comboBox_2_currentIndexChanged(int index);
    void on_checkBox_stateChanged(int state);
    void on_comboBox_3_currentIndexChanged(const QString &text);
    // Called by the PD combo's slot with the item text; not bound by name.
    void PD_model_changed(const QString &text);
    void on__1_modifyPDModel_clicked();
    void on_textEdit_2_textChanged();
    void on_textEdit_3_textChanged();

    // Step 2: guesses, confidence levels, parameters of interest, residual errors (mainwindow_step2.cpp)
    void on__2_0_tw_paraGuess_cellChanged(int row, int column);
    void on__2_0_cb_paraInterests_currentIndexChanged(int index);
    void on__2_0_cb_confGuess_PK_currentIndexChanged(int index);
    void on__2_0_cb_confGuess_PD_currentIndexChanged(int index);
    void on__2_0_cb_confGuess_PK_activated(const QString &text);
    void on__2_0_cb_confGuess_PK_activated(int index);
    void on__2_0_cb_confGuess_PK_highlighted(const QString &text);
    void on__2_0_te_PK_LOQ_textChanged();
    void on__2_0_te_PD_LOQ_textChanged();
    void on__2_0_te_PK_merror_textChanged();
    void on__2_0_te_PD_merror_textChanged();
    void on__2_0_cb_PK_merror_kind_currentIndexChanged(int index);
    void on__2_0_cb_PD_merror_kind_currentIndexChanged(int index);

    // Step 3: dosing and observation schedule tables (mainwindow_step3.cpp)
    void on__3_cb_whatToOptimize_currentIndexChanged(int index);
    void on__3_0_cb_optObs_stateChanged(int);
    void on__3_0_cb_doseOpt_stateChanged(int);
    void on__3_0_sb_numObs_valueChanged(int value);
    void on__3_0_tb_obs_time_cellChanged(int row, int);
    void on__3_0_tb_doseAmount_cellChanged(int row, int);

    // Step 4: option handlers, robust parameter sets, residual-error fields (mainwindow_step4.cpp)
    void on_pushButton_clicked();
    void on__4_6_cb_odeSolver_currentIndexChanged(int index);
    void on__4_sb_numDiscreteTime_valueChanged(int);
    void on__4_te_discreteTimeScale_textChanged();
    void on__4_4_sb_numDoseDisc_valueChanged(int);
    void on__4_4_sb_discDose_num_sigDigits_valueChanged(int);
    void on__4_4_cb_linearDoseDisc_stateChanged(int);
    void on__4_0_sb_numPara_valueChanged(int);

    void on_PTE_PKadd_textChanged();
    void on_PTE_PDadd_textChanged();
    void on_PTE_PKprop_textChanged();
    void on_PTE_PDprop_textChanged();

    // Step 5: design list, result tables and report (mainwindow_step5.cpp)
    void on__5_cb_designNumber_currentIndexChanged(int index);
    void on__4_3_tb_numSummary_cellClicked(int row, int column);
    void on__5_3_cb_fim_invfim_currentIndexChanged(int index);
    void on__5_2_tb_FIM_currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void on__5_3_cb_lockGR_clicked();
    void on__5_te_designName_textChanged();
    void on__5_pb_delete_clicked();
    void on__6_tb_design_currentChanged(int index);
    void on__4_1_timeUnit_currentIndexChanged(int index);
    void on__5_4_te_dosage_unit_textChanged();
    void on__5_4_pb_edit_report_clicked();

    // Plots: mouse steering and logarithmic axes
    void plotParaDist(int x, int y);
    void mousePressPK();
    void mouseWheelPK();
    void mousePressPD();
    void mouseWheelPD();
    void on__4_7_cb_PKlogPlot_toggled(bool checked);
    void on__4_7_cb_PDlogPlot_toggled(bool checked);

    // Page change and the run started on entering step 5 (pagechange.cpp)
    void on_toolBox_currentChanged(int index);
    // The hidden "Rerun the Optimization": the member optimizer, with the step-4 settings, in the GUI thread.
    void on__5_pb_reopt_clicked();

    // Clipboard paste menus (pastemenus.cpp)
    void on__2_0_tw_paraGuess_customContextMenuRequested(const QPoint &pos);
    void on__2_1_tw_paraEst_customContextMenuRequested(const QPoint &pos);
    void on__3_0_tb_obs_time_customContextMenuRequested(const QPoint &pos);

    // Project file (mainwindow_project.cpp)
    void saveModels();
    void loadModels();

    // Observed-data tab (mainwindow_datatab.cpp)
    void on__2_1_tw_data_cellChanged(int row, int column);
    void on__2_1_tb_doseAmount_cellChanged(int row, int column);
    void on__2_1_cb_paraInterests_currentIndexChanged(int index);

    // Step 5: exports (mainwindow_export.cpp)
    void on__5_3_writeCSV_clicked();
    void on__5_4_save_PDF_clicked();

private:
    // The tool box's pages, one per step.
    enum toolBoxPage { stepOne = 0, stepTwo = 1, stepThree = 2, stepFour = 3, stepFive = 4 };

    // The preview: one dose of 10 at 0 h over 1 h, observed 100 times every 0.1 h from firstSample × 0.1 h.
    void resetPreviewDesign(int firstSample);

    // Step 1
    // The PD parameters of set 0 rebuilt with these names and the formula guesses, flagged by the step-2 choice.
    void setPdParameters(const QStringList &names);
    // The PD parameters that the user's formulas name, listed and put into set 0 keeping the guesses of names kept.
    void showEditorParameters();
    // The guess and flag of every PD parameter that the user's formulas have named since step 1 was last left or
    // a catalogue choice reset the group.
    guessesByName guessesOfStepOne;
    // Step 2's PD inputs shown, or hidden and filled for a study without PD measurements.
    void arrangePdInputs(bool onlyPk);

    // Step 3
    bool observationTableComplete() const;
    // The cell of a refused schedule table marked as at fault and made the table's current cell, so that typing goes
    // there; nothing without a cell.
    void pointAtScheduleCell(QWidget *table, tableCell cell);
    // The dose table's rows as last filled from or stored into the record, entry k in row k, each followed by Qt
    // through the rows removed and added since: a save finds the values of the modes not shown that belong to a row.
    QVector<QPersistentModelIndex> doseRowIdentities;

    // Step 4
    // The grid whose text the step-4 field shows: writing the text of a large grid takes a noticeable time, and the
    // grid is laid again each time the windows are stored.
    QVector<double> shownTimeGrid;
    // The number of discrete times that a spacing typed since replaced with 0; clearing the spacing brings it back.
    std::optional<int> countReplacedBySpacing;
    // The residual SD of the field edited, into every model of the record, and the mark of the fields refreshed.
    void storeResidualSd(const QPlainTextEdit *field);

    // Project file
    // The current record, just loaded or opened as a working copy, in the widgets of steps 1 to 4.
    void showLoadedRecord();

    // Step 5 and plots
    // Each is false when the user stopped the simulation of the curves, which leaves the plots empty.
    bool plotPkPdCurves(experimentDesign design);
    bool plotDesignCurves(experimentDesign preview, experimentDesign design);
    QString buildReportHtml() const;
    // The plots stay empty: a message when the record's model or parameters are not valid.
    bool plotsMayDraw();
    // Empties both plots and says why they show nothing.
    void simulationFailed(const QString &message);
    // The curves of record `index` with its design's markers, over its own sampling period; false when the user
    // stopped their simulation.
    bool drawDesignCurves(int index);
    // The curves simulated for the plots: of the designs shown in step 5, one per record at most, and of the
    // previews of the design being entered.
    curveCache designCurves;
    curveCache previewCurves;
    // The record whose design curves the PK and PD plots show; -1 while they show a preview of the design being
    // entered.
    int curvesOfDesign = -1;
    // Design list rebuilt from the records, showing design `index`.
    void rebuildDesignList(int index);
    // The report of the design step 5 speaks of, replacing any edits.
    void refreshReport();
    // The record whose results step 5 shows (-1 before the first); the name box, the delete button, the report and
    // the exports act on it.
    int shownDesign = -1;
    // The shown record; the current one while none is shown (before the first results).
    int step5Design() const;

    // Page change and runs
    // Switches back to an earlier page without the leaving work of the page being left.
    void returnToPage(int page);
    // A refusal of the page change: the user is sent back to `page` when the page chosen lies beyond it, then told
    // why; the field at fault, brought on screen, takes the keyboard, at its cell at fault when it is a table. Going
    // back to a page before `page` is let be without a word.
    void refuse(int page, int chosen, const QStringList &texts, QWidget *field, tableCell cell = {});
    void refuse(int page, int chosen, const inputProblem &problem);
    // A step-4 option is shown with its tab.
    void bringOnScreen(QWidget *field);
    void leaveStepOne(int index);
    void leaveStepTwo(int index);
    void leaveStepThree(int index);
    void enterStepThree();
    void enterStepFive();
    void leaveStepFive();
    // A user PD formula (the effect, or dE/dt and E(t=0)) in its editor that is not well formed or that names a
    // parameter of the administration, PK or effect-compartment group, with the editor; no text for a built-in model.
    inputProblem formulaProblem() const;
    // The model check, then the user formulas: sets the record's verdict, and when it is false refuses the page
    // change at step 1 and returns false.
    bool acceptStepOne(int chosen);
    // The parameter check, then the typed step-2 inputs: a guess or an error field that is not a finite number. Sets
    // the record's verdict and returns what to tell the user when it is false.
    inputProblem checkStepTwo();
    // Both schedule tables read into the record, then the schedule check; sets the record's verdict and returns what
    // to tell the user when it is false, naming the cell at fault by its row and column, with that table and cell.
    inputProblem checkStepThree();
    // Declining the question: the working copy of the design is dropped and the list shows the last design.
    void declineRun();
    void runOnEnteringStepFive();
    // The run's result into record `record`; false, with a message, when the run failed or found no dose pattern.
    bool storeRunResult(int record, const finishedRun &run);
    // The design list rebuilt, showing the current design, and its report.
    void showDesignList();
    // Set while a run is polled: page changes then do no work and no second run starts.
    bool runInProgress = false;
};
