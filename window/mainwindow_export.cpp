// Step 5 of the main window: the FIM written as a CSV file and the report printed to PDF.
#include "window/mainwindow.h"

#include "results/csvexport.h"
#include "results/pdfreport.h"
#include "results/resultvalues.h"
#include "window/checkmessage.h"

#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

void warnUnwritten(QWidget *parent, const QString &path)
{
    QMessageBox::warning(parent, QObject::tr("Unable to save"), QObject::tr("Unable to write %1.").arg(path));
}

} // namespace

// The FIM, or its inverse while the combo shows it, of the design on display into a directory the user picks. Both
// files have fixed names, so an export of another design would silently take the place of an earlier one.
void MainWindow::on__5_3_writeCSV_clicked()
{
    const experimentDesign design = displayedDesign(designs.value(step5Design()).constraints.design);
    // A design that was not evaluated has no matrix: an empty file would pass for an export.
    if (design.fim.isEmpty()) {
        showCheckMessage(tr("This design has not been evaluated, so it has no Fisher information matrix to write."));
        return;
    }
    const QString directory = QFileDialog::getExistingDirectory(this, tr("Select the saving directory."), QString(),
                                                                QFileDialog::ShowDirsOnly);
    if (directory.isEmpty())
        return;
    const bool inverse = ui->_5_3_cb_fim_invfim->currentIndex() != 0;
    const QString name = inverse ? QStringLiteral("FIM_inverse.csv") : QStringLiteral("FIM.csv");
    const QString path = directory + '/' + name;
    if (QFileInfo(path).isFile()
        && QMessageBox::question(this, QString(), tr("%1 already exists in %2. Replace it?").arg(name, directory),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
        return;
    if (!writeCsv(path, inverse ? design.covariance : design.fim))
        warnUnwritten(this, path);
}

// The report source as the user sees or edited it, with the plots as they are shown now: a zoom or a logarithmic
// axis the user chose goes into the report.
void MainWindow::on__5_4_save_PDF_clicked()
{
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save Report"), "Vuviz_eror_result.pdf", tr("Documents (*.pdf)"));
    if (path.isEmpty())
        return;
    // Steps 1 to 4 leave the plots on the preview of the design being entered; a run refused on entering step 5
    // shows no design, so the report would go out under another design's curves. Stopping their simulation
    // stops the report.
    if (shownDesign >= 0 && shownDesign < designs.size() && curvesOfDesign != shownDesign
        && !drawDesignCurves(shownDesign))
        return;
    // The window hides the PD plot of a study without PD measurements; what it holds then means nothing.
    const auto shown = [](QCustomPlot *plot) { return plot->isHidden() ? nullptr : plot; };
    if (!printReport(ui->_5_4_te_report->toPlainText(), shown(ui->PK_plot), shown(ui->PD_plot), path))
        warnUnwritten(this, path);
}
