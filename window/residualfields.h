// The four residual-error fields of step 4, each with the SD of the model it sets.
#pragma once

#include "model/model.h"

#include <array>

class QPlainTextEdit;
class Ui_MainWindow;

// A residual-error field of step 4: the SD it sets in every model, and its name as its row and column labels give it.
struct residualField
{
    QPlainTextEdit *field;
    double model::*sd;
    bool additive;
    const char *name;
};

// In the order of the form, row by row.
std::array<residualField, 4> residualFieldsOf(const Ui_MainWindow &ui);
