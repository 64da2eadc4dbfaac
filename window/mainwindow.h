// The program's one window: the five study steps, the design list they edit, and the preview plots.
#pragma once

#include "design/designoptimizer.h"
#include "design/experimentdesign.h"
#include "window/designrecord.h"

#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <QVector>

class QPlainTextEdit;
class Ui_MainWindow;

// Double-precision machine epsilon, 2^-52; the residual-error code floors additive SDs at its fourth root.
extern const double machineEpsilon;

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

private slots:
    // Step 1: model structure and PD catalogue (mainwindow_step1.cpp)

    // Step 2: guesses, confidence levels, parameters of interest, residual errors (mainwindow_step2.cpp)

    // Step 3: dosing and observation schedule tables (mainwindow_step3.cpp)

    // Step 4: option handlers, robust parameter sets, residual-error fields (mainwindow_step4.cpp)
    void on_PTE_PKadd_textChanged();
    void on_PTE_PDadd_textChanged();
    void on_PTE_PKprop_textChanged();
    void on_PTE_PDprop_textChanged();

    // Step 5: design list, result tables and report (mainwindow_step5.cpp)

    // Plots: mouse steering and logarithmic axes
    void mousePressPK();
    void mouseWheelPK();
    void mousePressPD();
    void mouseWheelPD();

    // Page change and the run started on entering step 5 (pagechange.cpp)
    void on_toolBox_currentChanged(int index);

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
    // Step 1

    // Step 2

    // Step 3

    // Step 4
    void storeResidualSd(const QPlainTextEdit *field, double model::*sd);

    // Step 5 and plots

    // Page change and runs

};
