// The members of a model, of its formulas and of a parameter set, listed once for every code that must treat each of
// them: the project file writes and reads them, the kept curves tell simulations apart by them.
#pragma once

#include "model/model.h"

#include <type_traits>

// What a member is to the study. The project file carries the inputs and the saved outputs, in the order listed; a
// simulation reads the inputs and the unsaved inputs and writes the outputs.
enum class memberKind {
    input,          // chosen or typed for the study, or derived from those choices
    unsavedInput,   // the same, where the project file has no place for it: derived again on load, or left default
    savedOutput,    // written by the last simulation; the project file has a place for it
    output          // written by the last simulation
};

template <memberKind K>
using memberTag = std::integral_constant<memberKind, K>;

namespace member {
inline constexpr memberTag<memberKind::input> input{};
inline constexpr memberTag<memberKind::unsavedInput> unsavedInput{};
inline constexpr memberTag<memberKind::savedOutput> savedOutput{};
inline constexpr memberTag<memberKind::output> output{};
} // namespace member

// For the visitors below, whose second argument is one of the tags above.
template <class Tag>
constexpr bool inProjectFile(Tag)
{
    return Tag::value == memberKind::input || Tag::value == memberKind::savedOutput;
}
template <class Tag>
constexpr bool simulationInput(Tag)
{
    return Tag::value == memberKind::input || Tag::value == memberKind::unsavedInput;
}

// visit(member, tag) for every member of `f`, a formulaParser, const or not.
template <class Parser, class Visit>
void visitFormulaMembers(Parser &f, Visit &&visit)
{
    visit(f.text, member::input);
    visit(f.operatorLeftAssoc, member::input);
    visit(f.operatorPriorities, member::input);
    visit(f.operatorStrings, member::input);
    visit(f.operatorCodes, member::input);
    visit(f.variables, member::input);
    visit(f.postfix, member::unsavedInput);
}

// visit(member, tag) for every member of `m`, a model, const or not, and of its two formulas.
template <class Model, class Visit>
void visitModelMembers(Model &m, Visit &&visit)
{
    visit(m.route, member::input);
    visit(m.obsEffectSite, member::savedOutput);
    visit(m.obsConcentration, member::savedOutput);
    visit(m.effectCompartment, member::input);
    visit(m.state, member::savedOutput);
    visitFormulaMembers(m.pdInitialFormula, visit);
    visit(m.name, member::input);
    visit(m.pdStates, member::input);
    visit(m.pkStates, member::input);
    visit(m.pdModel, member::input);
    visit(m.pdAddSd, member::input);
    visit(m.pdOde, member::input);
    visit(m.pdFormulaText, member::input);
    visit(m.pdInitial, member::input);
    visit(m.auxTextA, member::input);
    visit(m.pdKind, member::input);
    visitFormulaMembers(m.pdFormula, visit);
    visit(m.pdPropSd, member::input);
    visit(m.obsEffect, member::savedOutput);
    visit(m.pkModel, member::input);
    visit(m.pkAddSd, member::input);
    visit(m.pkOde, member::input);
    visit(m.auxTextB, member::input);
    visit(m.pkPropSd, member::input);
    visit(m.eventTimes, member::savedOutput);
    visit(m.userFormula, member::unsavedInput);
    visit(m.pdFunction, member::unsavedInput);
    visit(m.pdDerivative, member::unsavedInput);
    visit(m.odeSolver, member::unsavedInput);
    visit(m.times, member::output);
    visit(m.trajectory, member::output);
    visit(m.volume, member::output);
}

// visit(member, tag) for every member of `g`, a parameterGroup, const or not.
template <class Group, class Visit>
void visitGroupMembers(Group &g, Visit &&visit)
{
    visit(g.names, member::input);
    visit(g.count, member::input);
    visit(g.interested, member::input);
    visit(g.values, member::input);
}

// visit(member, tag) for every member of `p`, a parameters, const or not, and of its four groups.
template <class Parameters, class Visit>
void visitParameterMembers(Parameters &p, Visit &&visit)
{
    visitGroupMembers(p.administration, visit);
    visitGroupMembers(p.effectCompartment, visit);
    visit(p.flag, member::input);
    visitGroupMembers(p.pd, visit);
    visitGroupMembers(p.pk, visit);
}
