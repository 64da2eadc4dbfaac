// The step-1 choices as data: what each administration route, PK model and PD catalogue entry puts into a model.
#pragma once

#include "model/pdfunctions.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The parameters a choice gives one group, with their first guesses. A choice that leaves the group as it
// is has `setsGroup` false; one that sets it with no names empties it.
struct groupContent
{
    bool setsGroup;
    QStringList names;
    QVector<double> guesses;
};

// One item of the route combo; its index is model::route.
struct routeChoice
{
    groupContent administration;
    // Infusion: the preview becomes one dose of 10 over 1 h, observed every 0.1 h from 0 to 9.9 h.
    bool resetsPreview;
};

// One item of the PK model combo; its index is model::pkModel. The volume (V or V1) always comes first.
struct pkModelChoice
{
    int states;
    bool ode;
    groupContent pk;
};

enum class pdChoiceKind { prompt, userModel, builtIn };

// One item of the PD combo, found by its text. The code (model::pdModel) differs from the item's index.
struct pdCatalogueEntry
{
    QString itemText;
    int code;
    pdChoiceKind kind;
    QString pdKind;          // model::pdKind; empty for the prompt, which keeps the model's
    bool ode;
    QString formula;         // built-in: the formula stored and shown in the editor
    pdModelFunction function;
    pdDerivativeFunction derivative;
    // Built-in: the parameters in the order the function reads them, which is also the order in which the
    // formula names them first, upper-cased as the formula editor lists them.
    QStringList pdNames;
};

const QVector<routeChoice> &routeChoices();
const QVector<pkModelChoice> &pkModelChoices();
// In the order of the PD combo's items.
const QVector<pdCatalogueEntry> &pdCatalogue();
// The entry whose item text is `text` (exact, case-sensitive comparison), or null.
const pdCatalogueEntry *pdCatalogueEntryOf(const QString &text);
// The combo item of the entry whose code (model::pdModel) is `code`, or -1.
int pdCatalogueIndexOfCode(int code);

// What ticking "Use Effect Compartment" gives the effect-compartment group.
const groupContent &effectCompartmentContent();

// The PD choice of a study without PD measurements.
extern const QString onlyPkItemText;
