// Parameter sets of a robust design: how far a guess may be off at each stated confidence, how many sets to draw,
// and the draw of one set around the guesses.
#pragma once

#include <QVector>

class parameters;

// The law of the factor that scales a guess.
enum class guessDistribution {
    uniform,      // factor uniform on [1 - s, 1 + s]
    logUniform,   // log10 of the factor uniform on [-s, s]
    normal        // factor |1 + s·z|, z standard normal: s is the coefficient of variation
};

// One item of a step-2 confidence combo, by its index.
struct confidenceLevel
{
    double spread;                    // s of the distribution
    guessDistribution distribution;
    // Read from the PK level: the base count a of the automatic number of sets.
    int baseCount;
    // Read from the PD level: the automatic number of sets is min(max(countMultiple · a, countFloor), maxSetCount).
    int countMultiple;
    int countFloor;
};

// Items of a confidence combo: the levels 0 to 10 and the prompt as 11.
constexpr int confidenceLevelCount = 12;
constexpr int confidencePromptLevel = 11;
// The automatic number of sets never exceeds this.
constexpr int maxSetCount = 500;

// The level of combo item `index`, 0 to confidenceLevelCount - 1. The prompt keeps the guesses (spread 0).
const confidenceLevel &confidenceLevelAt(int index);

// The number of sets, the guesses included, when the program chooses it from the two confidence levels.
int automaticSetCount(int pkLevel, int pdLevel);

// The guess scaled by one random factor of the distribution with spread s, from the calling thread's generator:
// one uniform number always, two more for the normal law (its first is drawn again while it is 0).
double drawParameterValue(double guess, guessDistribution distribution, double spread);

// Redraws every value of `set` (a copy of the guesses) in place: the administration and PK groups at the PK
// level, the effect-compartment and PD groups at the PD level, in that order.
void drawParameterSet(parameters &set, int pkLevel, int pdLevel);

// Keeps sets[0], the guesses, and replaces the other entries by count - 1 sets drawn around it, one after the
// other; with count <= 1 only the guesses remain. `sets` must hold the guesses.
void drawParameterSets(QVector<parameters> &sets, int count, int pkLevel, int pdLevel);
