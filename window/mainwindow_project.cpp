// The project actions of the main window: the design list saved to and loaded from a project file.
#include "window/mainwindow.h"

#include "window/modelcatalogue.h"
#include "window/projectfile.h"
#include "window/residualfields.h"

#include "ui_mainwindow.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include <algorithm>

namespace {

void tellUnopened(QWidget *parent, const QFileDevice &file)
{
    QMessageBox::information(parent, QObject::tr("Unable to open file"), file.errorString());
}

} // namespace

// Written through a save file: a failure leaves the previous file as it was.
void MainWindow::saveModels()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save..."));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        tellUnopened(this, file);
        return;
    }
    // QSaveFile::commit loses an error of its final flush and would put a cut file in place: flush first.
    if (!writeProject(file, designs) || !file.flush() || !file.commit())
        QMessageBox::warning(this, tr("Unable to save file"),
                             tr("Unable to write %1: %2").arg(path, file.errorString()));
}

// A file that cannot be read whole changes nothing. Otherwise its records replace the list, and the widgets
// show the current one.
void MainWindow::loadModels()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open..."));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tellUnopened(this, file);
        return;
    }
    projectContents contents = readProject(file);
    if (!contents.problem.isEmpty()) {
        QMessageBox::warning(this, tr("Unable to open file"),
                             tr("%1 is not a project file that can be read: %2.").arg(path, contents.problem));
        return;
    }

    // The file carries neither the solver nor the step-3 mode: the loaded records take those the window shows.
    for (designRecord &r : contents.designs) {
        r.constraints.optimizeTimes = ui->_3_0_cb_optObs->isChecked();
        r.constraints.optimizeDoses = ui->_3_0_cb_doseOpt->isChecked();
        for (model &m : r.models)
            m.odeSolver = ui->_4_6_cb_odeSolver->currentIndex();
    }
    designs = contents.designs;
    currentDesign = std::min(currentDesign, designs.size() - 1);
    showLoadedRecord();
    // Step 5 on show would go on listing the old designs, and its name box and exports would act on loaded records
    // it does not show. Rebuilding the list draws every record it lists and warns about unchecked ones, so off
    // step 5 the list waits for the next run.
    if (ui->toolBox->currentIndex() == stepFive)
        showDesignList();
}

// The widgets' slots write into the record as the widgets change: the step-1 slots with the guesses of a fresh
// choice, the others with values rounded to what the widgets show. The record is put back after them.
void MainWindow::showLoadedRecord()
{
    const designRecord loaded = designs[currentDesign];
    const model &m = loaded.models[0];
    ui->comboBox->setCurrentIndex(m.route);
    ui->comboBox_2->setCurrentIndex(m.pkModel);
    ui->checkBox->setChecked(m.effectCompartment);
    ui->comboBox_3->setCurrentIndex(pdCatalogueIndexOfCode(m.pdModel));
    if (m.userFormula) {
        ui->textEdit_2->setPlainText(m.pdFormulaText);
        ui->textEdit_3->setPlainText(m.pdInitialFormula.text);
    }
    designs[currentDesign] = loaded;

    resizeParameterTables();
    for (const residualField &f : residualFieldsOf(*ui))
        f.field->setPlainText(QString::number(m.*f.sd, 'g', 6));
    ui->_3_0_sb_numObs->setValue(loaded.constraints.numObs);
    // Each setup first saves its table into the record; tables without columns match no layout and store nothing.
    ui->_3_0_tb_obs_time->setColumnCount(0);
    ui->_3_0_tb_doseAmount->setColumnCount(0);
    setupObservationTable();
    setupDoseTable();
    designs[currentDesign] = loaded;
}
