// A tree laying out combinations of values, one value vector per level, and three small public records.
#pragma once

#include <QVector>

// Every node has one child per value of its own. Built from levels (A, B, C) the root holds A, its |A| children
// hold A again, their children hold B and the leaves hold C: the first vector serves both the root and the first
// level below it.
class combinationTree
{
public:
    explicit combinationTree(QVector<double> values);
    // levels holds at least one vector.
    explicit combinationTree(QVector<QVector<double>> levels);

    // Replaces the children with one node per value holding levels[0], builds the rest of the levels below them
    // and returns levels without its first vector. levels holds at least one vector.
    QVector<QVector<double>> addLevels(QVector<QVector<double>> levels);

    QVector<combinationTree> children;
    QVector<double> values;
};

class indexMask
{
public:
    indexMask(int firstIndex, QVector<bool> mask, int secondIndex);

    int firstIndex;
    QVector<bool> mask;
    int secondIndex;
};

class vectorPair
{
public:
    vectorPair();

    QVector<double> first;
    QVector<double> second;
};

class mixedRecord
{
public:
    mixedRecord(int firstInt, int secondInt, double firstDouble, double secondDouble, int thirdInt);

    int firstInt;
    int secondInt;
    double firstDouble;
    double secondDouble;
    int thirdInt;
};
