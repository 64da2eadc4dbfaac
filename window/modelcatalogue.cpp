// The step-1 routes, PK models and PD catalogue, in the order of their combo items.
#include "window/modelcatalogue.h"

#include <algorithm>

// Serves as both the item text and the name of the PD entry for PK alone, so pdCatalogueEntryOf
// finds that entry by the combo's own text.
const QString onlyPkItemText = QStringLiteral("Only PK (no PD model)");

namespace {

// These are the two contents with no names and no values, told apart only by their leading flag:
// the prompt items use unchanged, and the items without parameters use emptied.
const groupContent unchanged{false, {}, {}};
const groupContent emptied{true, {}, {}};

} // namespace

// Index i belongs to combo item i. The list is built once, on the first call, and every caller
// gets a reference to that one vector. Only the infusion item sets the second field.
const QVector<routeChoice> &routeChoices()
{
    static const QVector<routeChoice> choices = {
        {unchanged, false},                 // "Select Administration Route"
        {emptied, false},                   // "i.v. bolus administration(s)"
        {{true, {"Ka"}, {0.7}}, false},     // "Extra-vascular administration(s)"
        {emptied, true},                    // "i.v. infusion administration(s)"
    };
    return choices;
}

// Indexed by PK combo item, and each group lists as many starting values as names, in the same
// order.
const QVector<pkModelChoice> &pkModelChoices()
{
    static const QVector<pkModelChoice> choices = {
        {0, false, unchanged},   // "Select Pharmacokinetics Model"
        {3, false, {true, {"V", "CL"}, {0.9, 0.8}}},
        {4, false, {true, {"V1", "V2", "CL", "Q1"}, {0.1, 0.2, 0.3, 0.4}}},
        {5, true, {true, {"V1", "V2", "V3", "CL", "Q1", "Q2"}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}},
        {3, true, {true, {"V", "Vm", "Km"}, {0.1, 0.2, 0.3}}},
        {4, true, {true, {"V1", "V2", "Vm", "Km", "Q1"}, {0.1, 0.2, 0.3, 0.4, 0.5}}},
        {5, true, {true, {"V1", "V2", "V3", "Vm", "Km", "Q1", "Q2"}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}}},
        {3, false, emptied},     // "concentration=time"
    };
    return choices;
}

// Code and position differ. The PK-only entry sits at position 3 but carries code 13, and codes 3
// to 12 each sit one place after their number, so pdCatalogueIndexOfCode maps a code back to its
// item. Each code from 0 to 15 appears exactly once.
const QVector<pdCatalogueEntry> &pdCatalogue()
{
    using k = pdChoiceKind;
    static const QVector<pdCatalogueEntry> entries = {
        {"Select Pharmacodynamics Model", 0, k::prompt, {}, false, {}, nullptr, nullptr, {}},
        {"PD model given by a function", 1, k::userModel, "UserDefined_function", false, {}, nullptr, nullptr, {}},
        {"PD model given by an ODE with an Initial Condition", 2, k::userModel, "UserDefined_ODE", true, {}, nullptr,
         nullptr, {}},
        {onlyPkItemText, 13, k::builtIn, onlyPkItemText, false, "", pdNone, nullptr, {}},
        {"IC50 with hill coefficient with IMAX=100", 3, k::builtIn, "IC50 with hill coefficient with IMAX=100", false,
         "(1.0-C^Hill/(IC50^Hill+C^Hill))*100.0", pdIc50HillImax100, nullptr, {"HILL", "IC50"}},
        {"IC50 with IMAX=100", 4, k::builtIn, "IC50 with IMAX=100", false, "(1.0-C/(IC50+C))*100.0", pdIc50Imax100,
         nullptr, {"IC50"}},
        {"IC50 with hill coefficient", 5, k::builtIn, "IC50 with hill coefficient", false,
         "(1.0-C^Hill/(IC50^Hill+C^Hill))*IMAX", pdIc50HillImax, nullptr, {"HILL", "IC50", "IMAX"}},
        {"IC50", 6, k::builtIn, "IC50", false, "(1.0-C/(IC50+C))*IMAX", pdIc50Imax, nullptr, {"IC50", "IMAX"}},
        {"Emax", 7, k::builtIn, "Emax", false, "(C/(EC50+C))*EMAX", pdEmax, nullptr, {"EC50", "EMAX"}},
        {"Sigmoid Emax (Emax with a hill coefficient)", 8, k::builtIn, "Sigmoid Emax (Emax with a hill coefficient)",
         false, "(C^Hill/(EC50^Hill+C^Hill))*EMAX", pdSigmoidEmax, nullptr, {"HILL", "EC50", "EMAX"}},
        {"Linear", 9, k::builtIn, "Linear", false, "SLOPE*C", pdLinear, nullptr, {"SLOPE"}},
        {"Linear with baseline", 10, k::builtIn, "Linear with baseline", false, "SLOPE*C+BASE", pdLinearBaseline,
         nullptr, {"SLOPE", "BASE"}},
        {"Log Linear", 11, k::builtIn, "Log Linear", false, "SLOPE*LOG(C)", pdLogLinear, nullptr, {"SLOPE"}},
        {"Log Linear with baseline", 12, k::builtIn, "Log Linear with baseline", false, "SLOPE*LOG(C)+BASE",
         pdLogLinearBaseline, nullptr, {"SLOPE", "BASE"}},
        {"Receptor Occupancy model", 14, k::builtIn, "RO", true, "Kon*C*(100-E)-Koff*E", pdReceptorOccupancy,
         pdReceptorOccupancyDerivative, {"KON", "KOFF"}},
        {"Emax with Emax=1", 15, k::builtIn, "EMAX", false, "(C/(EC50+C))", pdEmaxUnit, nullptr, {"EC50"}},
    };
    return entries;
}

// Finds the first entry whose item text matches exactly. The pointer points into the static
// catalogue, so it stays valid; nullptr means no item has that text.
const pdCatalogueEntry *pdCatalogueEntryOf(const QString &text)
{
    const QVector<pdCatalogueEntry> &entries = pdCatalogue();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&text](const pdCatalogueEntry &e) { return e.itemText == text; });
    return found == entries.end() ? nullptr : &*found;
}

// A linear scan returning the catalogue position of a code, or -1 when no entry has it; for
// example, code 13 gives 3.
int pdCatalogueIndexOfCode(int code)
{
    const QVector<pdCatalogueEntry> &entries = pdCatalogue();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].code == code)
            return i;
    return -1;
}

// The one content with a single name, KE0, at starting value 0.5; like the catalogues, it is built
// once and shared.
const groupContent &effectCompartmentContent()
{
    static const groupContent content{true, {"KE0"}, {0.5}};
    return content;
}
