// Parameter groups as the study input builds them.
#include "window/parametergroups.h"

#include <algorithm>

void rebuildGroup(parameterGroup &group, const QStringList &names, const QVector<double> &guesses)
{
    group.count = names.size();
    // Resizing keeps earlier values, so with 3 names and 2 guesses the third position keeps its
    // old value, or 0 if the vector grew; extra guesses are ignored.
    group.values.resize(group.count);
    group.interested.fill(true, group.count);
    group.names = names;
    std::copy(guesses.cbegin(), guesses.cbegin() + std::min(guesses.size(), group.count), group.values.begin());
}

double formulaGuess(int k)
{
    return k * 0.766;
}

parameterSide sideOfGroup(int group)
{
    // Groups 0 and 1 (administration, PK) are on the PK side; the effect-compartment and PD groups
    // are on the PD side.
    return group < 2 ? parameterSide::pk : parameterSide::pd;
}

std::optional<bool> interestFlag(int choice, parameterSide side)
{
    switch (choice) {
    case interestAll:
        return true;
    case interestPkOnly:
        return side == parameterSide::pk;
    case interestPdOnly:
        return side == parameterSide::pd;
    // This covers the prompt and any other value.
    default:
        return std::nullopt;
    }
}

void applyInterestChoice(parameters &set, int choice)
{
    const auto groups = set.groups();
    for (int g = 0; g < int(groups.size()); ++g) {
        if (const std::optional<bool> flag = interestFlag(choice, sideOfGroup(g)))
            groups[g]->interested.fill(*flag);
    }
}

void clearExcludedInterest(parameterGroup &group, parameterSide side, int choice)
{
    // A missing flag never equals false, so the prompt leaves the flags as they are.
    if (interestFlag(choice, side) == false)
        group.interested.fill(false);
}

std::optional<parameterRow> parameterRowOf(const parameters &set, int row)
{
    if (row < 0)
        return std::nullopt;
    int first = 0;
    const auto groups = set.groups();
    // With counts 1, 2, 1, 3, row 4 passes the starts 0, 1, 3 and 4, and lands at group 3,
    // position 0.
    for (int g = 0; g < int(groups.size()); ++g) {
        if (row < first + groups[g]->count)
            return parameterRow{g, row - first};
        first += groups[g]->count;
    }
    return std::nullopt;
}
