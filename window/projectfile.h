// The project file: every design record of the window as a bare QDataStream in the Qt 5.2 format, without magic
// number, header or version. Each record carries its models, its constraints without the design, its parameter
// sets, its name and its four flags; nothing of the window's own state.
#pragma once

#include "design/designrecord.h"

#include <QString>
#include <QVector>

class QIODevice;

// False when the device did not take every byte.
bool writeProject(QIODevice &device, const QVector<designRecord> &designs);

// What a project file held: the records, or the problem that stopped the reading.
struct projectContents
{
    QVector<designRecord> designs;
    QString problem;   // empty when the whole file was read
};

// The bytes are untrusted. Every count is checked against the bytes left before anything is sized by it, the
// route, PK model and PD code of every model against the window's tables, the models of a record against each
// other's route, and the parameter groups of every set against what every model of the record reads from them; a
// record marked as checked needs a PK model in each model, and a file without records is refused. The candidate
// time grids are loaded in time order. The members the file does not carry are those of a fresh record, except the
// ones derived from the choices (PK state count and ODE flag, built-in PD function and derivative, compiled
// formulas), which are rebuilt for every model. A PD name that the guesses list twice, as earlier versions wrote a
// user ODE whose two formulas share it, is read as one parameter with its first value, in every set of the record.
projectContents readProject(QIODevice &device);
