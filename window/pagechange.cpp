// The page change of the tool box: the work of leaving steps 1 to 3 and 5, of entering steps 3 and 5, and the run.
#include "window/mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::on_toolBox_currentChanged(int index)
{
    previousPage = index;
}
