// Parameter groups as the study input builds them: rebuilt whole, flagged by the parameters of interest, and
// laid out as the flat rows of the parameter tables.
#pragma once

#include "model/model.h"

#include <QStringList>
#include <QVector>

#include <optional>

// count first, values sized to it, every flag true, the names, then the guesses. No names empties the group.
void rebuildGroup(parameterGroup &group, const QStringList &names, const QVector<double> &guesses);

// The first guess of the k-th parameter (k from 1) that a user PD formula names: k × 0.766.
double formulaGuess(int k);

// Items of the step-2 combo "for the parameter estimation accuracy of"; the prompt is removed on the first choice.
enum interestChoice { interestAll = 0, interestPkOnly = 1, interestPdOnly = 2, interestPrompt = 3 };

// The administration and PK groups form the PK side; the effect compartment (KE0) counts with the PD side.
enum class parameterSide { pk, pd };
parameterSide sideOfGroup(int group);

// The flag a choice gives every parameter of one side; none for the prompt, which leaves the flags as they are.
std::optional<bool> interestFlag(int choice, parameterSide side);
// The choice applied to all four groups of a set.
void applyInterestChoice(parameters &set, int choice);
// The flags of a group that step 1 has just set up (all true) are cleared when the choice leaves its side out.
void clearExcludedInterest(parameterGroup &group, parameterSide side, int choice);

// Where flat row r of the parameter tables lives: group 0 to 3 (administration, PK, effect compartment, PD)
// and the position in it, by the groups' counts.
struct parameterRow
{
    int group;
    int position;
};
// Nothing when the row lies at or beyond flatParameterCount (the rows of the FIM and of these tables).
std::optional<parameterRow> parameterRowOf(const parameters &set, int row);
