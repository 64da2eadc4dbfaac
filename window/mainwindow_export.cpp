// Step 5 of the main window: the FIM written as a CSV file and the report printed to PDF.
#include "window/mainwindow.h"

#include "results/csvexport.h"
#include "results/pdfreport.h"

#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

void warnUnwritten(QWidget *parent, const QString &path)
{
    QMessageBox::warning(parent, QObject::tr("Unable to save"), QObject::tr("Unable to write %1.").arg(path));
}

} // namespace

// The FIM, or its inverse while the combo shows it, of the current design into a directory the user picks.
void MainWindow::on__5_3_writeCSV_clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(this, tr("Select the saving directory."), QString(),
                                                                QFileDialog::ShowDirsOnly);
    if (directory.isEmpty())
        return;
    const experimentDesign &design = designs[currentDesign].constraints.design;
    const bool inverse = ui->_5_3_cb_fim_invfim->currentIndex() != 0;
    const QString path = directory + (inverse ? "/FIM_inverse.csv" : "/FIM.csv");
    if (!writeCsv(path, inverse ? design.covariance : design.fim))
        warnUnwritten(this, path);
}

// The report source as the user sees or edited it, with the plots as they are shown now.
void MainWindow::on__5_4_save_PDF_clicked()
{
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save Report"), "Vuviz_eror_result.pdf", tr("Documents (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!printReport(ui->_5_4_te_report->toPlainText(), ui->PK_plot, ui->PD_plot, path))
        warnUnwritten(this, path);
}
