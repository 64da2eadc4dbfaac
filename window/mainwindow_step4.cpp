// Step 4 of the main window: the residual-error fields of the optimisation options.
#include "window/mainwindow.h"

#include "window/numbertext.h"

#include "ui_mainwindow.h"

// A text that is not a finite number is ignored: the models keep their values.
void MainWindow::storeResidualSd(const QPlainTextEdit *field, double model::*sd)
{
    const std::optional<double> value = finiteNumber(field->toPlainText());
    if (!value)
        return;
    for (model &m : designs[currentDesign].models)
        m.*sd = *value;
}

void MainWindow::on_PTE_PKadd_textChanged()
{
    storeResidualSd(ui->PTE_PKadd, &model::pkAddSd);
}

void MainWindow::on_PTE_PDadd_textChanged()
{
    storeResidualSd(ui->PTE_PDadd, &model::pdAddSd);
}

void MainWindow::on_PTE_PKprop_textChanged()
{
    storeResidualSd(ui->PTE_PKprop, &model::pkPropSd);
}

void MainWindow::on_PTE_PDprop_textChanged()
{
    storeResidualSd(ui->PTE_PDprop, &model::pdPropSd);
}
