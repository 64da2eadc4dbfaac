// Test helper that takes a study through the five steps as a user would and has step 5 evaluate it.
#pragma once

#include "tests/window/runanswers.h"
#include "tests/window/scheduleinput.h"
#include "tests/window/studyinput.h"

namespace evaluatedStudy {

inline void goToStep(MainWindow *window, int step)
{
    studyInput::widget<QToolBox>(window, "toolBox")->setCurrentIndex(step - 1);
}

// Steps 3 to 5 for the study entered in steps 1 and 2 (page 2 open): evaluation only, the given dose rows (time,
// then the infusion duration on the infusion route, then the amount) and samples at 0.5 to 12 h; step 5 runs
// the evaluation and shows it.
inline void evaluate(MainWindow *window, runAnswers &answers, const QVector<QStringList> &doses)
{
    using namespace scheduleInput;
    goToStep(window, 3);
    choose(window, evaluateOnly);
    typeRows(observationTable(window), {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}});
    typeRows(doseTable(window), doses);
    goToStep(window, 4);
    answers.go = true;
    goToStep(window, 5);
}

// The example study of studyInput, evaluated with one dose of 100 at 0 h.
inline void evaluateExample(MainWindow *window, runAnswers &answers)
{
    studyInput::enterExampleStudy(window);
    goToStep(window, 2);
    evaluate(window, answers, {{"0", "100"}});
}

} // namespace evaluatedStudy
