// The confidence levels as data, the automatic set count and the random draw of a parameter set.
#include "design/robustparametersets.h"

#include "design/normalsampler.h"
#include "design/random.h"
#include "model/model.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using law = guessDistribution;

// Spread, law, base count a, then multiple and floor of the set count, by combo item.
constexpr std::array<confidenceLevel, confidenceLevelCount> levels = {{
    {0.0, law::uniform, 1, 1, 0},          // "certain"
    {0.05, law::uniform, 10, 2, 10},       // "within plus or minus 5%"
    {0.3, law::uniform, 30, 3, 25},        // "within plus or minus 30%"
    {0.5, law::uniform, 50, 5, 50},        // "within plus or minus 50%"
    {1.0, law::logUniform, 100, 10, 100},  // "within plus or minus 100%"
    {1.0, law::logUniform, 200, 10, 0},    // "within 1 order of magnitude"
    {3.0, law::logUniform, 300, 50, 0},    // "within 3 orders of magnitude"
    {0.1, law::normal, 10, 2, 25},         // "coefficient of variation = 10%"
    {0.3, law::normal, 25, 3, 25},         // "coefficient of variation = 30%"
    {0.5, law::normal, 25, 3, 50},         // "coefficient of variation = 50%"
    {1.0, law::normal, 50, 5, 100},        // "coefficient of variation = 100%"
    {0.0, law::normal, 1, 1, 0},           // the prompt: no confidence stated yet, so the guesses are kept
}};

} // namespace

const confidenceLevel &confidenceLevelAt(int index)
{
    Q_ASSERT(index >= 0 && index < confidenceLevelCount);
    return levels[index];
}

int automaticSetCount(int pkLevel, int pdLevel)
{
    const int a = confidenceLevelAt(pkLevel).baseCount;
    const confidenceLevel &pd = confidenceLevelAt(pdLevel);
    return std::min(std::max(pd.countMultiple * a, pd.countFloor), maxSetCount);
}

double drawParameterValue(double guess, guessDistribution distribution, double spread)
{
    const double d = (vuvizUniform() - 0.5) * 2.0 * spread;
    switch (distribution) {
    case law::uniform:
        return guess * (1.0 + d);
    case law::logUniform:
        return guess * std::pow(10.0, d);
    case law::normal:
        // The absolute value keeps the sign of the guess for spreads that reach below a factor of 0.
        return guess * std::fabs(1.0 + spread * normalSampler().standardNormal());
    }
    return guess;
}

void drawParameterSet(parameters &set, int pkLevel, int pdLevel)
{
    const std::array<parameterGroup *, 4> groups = set.groups();
    for (int g = 0; g < int(groups.size()); ++g) {
        // The administration and PK groups follow the PK confidence, the effect compartment and PD the PD one.
        const confidenceLevel &level = confidenceLevelAt(g < 2 ? pkLevel : pdLevel);
        for (double &value : groups[g]->values)
            value = drawParameterValue(value, level.distribution, level.spread);
    }
}

void drawParameterSets(QVector<parameters> &sets, int count, int pkLevel, int pdLevel)
{
    Q_ASSERT(!sets.isEmpty());
    sets.resize(1);
    sets.reserve(count);
    for (int i = 1; i < count; ++i) {
        parameters set = sets[0];
        drawParameterSet(set, pkLevel, pdLevel);
        sets.append(set);
    }
}
