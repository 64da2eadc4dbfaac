// Tests of the member list: every member of a model, a parameter set and a group is visited, each once, so that a
// member added to the class and not to the list fails here instead of escaping the project file and the curve key.
#include "model/modelmembers.h"

#include <QtTest>

#include <set>
#include <utility>

namespace {

// Converts to the type of any member: braces of n of these initialise an aggregate of at least n members.
class anyMember
{
public:
    template <class T>
    operator T() const;
};

template <class T, class... Members>
constexpr auto initialisedBy(int) -> decltype(T{Members()...}, true)
{
    return true;
}
template <class T, class... Members>
constexpr bool initialisedBy(...)
{
    return false;
}

// The number of members of the aggregate T.
template <class T, class... Members>
constexpr int memberCount()
{
    if constexpr (initialisedBy<T, Members..., anyMember>(0))
        return memberCount<T, Members..., anyMember>();
    else
        return sizeof...(Members);
}

// The members a visit reached, each object of `nested` (whose own list is checked apart) counting as one member
// however many of its members were visited, and how often another member was visited again.
class reached
{
public:
    explicit reached(std::vector<std::pair<const char *, std::size_t>> nested) : nested(std::move(nested)) {}

    template <class T, class Kind>
    void operator()(const T &member, Kind)
    {
        const char *at = reinterpret_cast<const char *>(&member);
        for (const auto &[start, size] : nested)
            if (at >= start && at < start + size) {
                nestedReached.insert(start);
                return;
            }
        if (!members.insert(at).second)
            ++repeats;
    }

    int count() const { return int(members.size() + nestedReached.size()); }

    int repeats = 0;

private:
    std::vector<std::pair<const char *, std::size_t>> nested;
    std::set<const char *> members;
    std::set<const char *> nestedReached;
};

template <class T>
std::pair<const char *, std::size_t> objectAt(const T &object)
{
    return {reinterpret_cast<const char *>(&object), sizeof(T)};
}

} // namespace

class tst_modelmembers : public QObject
{
    Q_OBJECT

private slots:
    void everyMemberIsVisitedOnce();
};

void tst_modelmembers::everyMemberIsVisitedOnce()
{
    const model m;
    reached inModel({objectAt(m.pdFormula), objectAt(m.pdInitialFormula)});
    visitModelMembers(m, inModel);
    QCOMPARE(inModel.count(), memberCount<model>());
    QCOMPARE(inModel.repeats, 0);

    const parameters p;
    std::vector<std::pair<const char *, std::size_t>> groups;
    for (const parameterGroup *g : p.groups())
        groups.push_back(objectAt(*g));
    reached inSet(groups);
    visitParameterMembers(p, inSet);
    QCOMPARE(inSet.count(), memberCount<parameters>());
    QCOMPARE(inSet.repeats, 0);

    reached inGroup({});
    visitGroupMembers(p.pk, inGroup);
    QCOMPARE(inGroup.count(), memberCount<parameterGroup>());
    QCOMPARE(inGroup.repeats, 0);
}

QTEST_APPLESS_MAIN(tst_modelmembers)
#include "tst_modelmembers.moc"
