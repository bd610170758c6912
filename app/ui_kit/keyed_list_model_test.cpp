#include "app/ui_kit/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using quelbor::kit::KeyedListModel;

namespace {

QVariantMap row(const QString& key, const QVariant& value = {}) {
    return {{"key", key}, {"value", value}};
}

QStringList keys(const KeyedListModel& m) {
    QStringList out;
    for (const auto& r : m.rows())
        out << r.value("key").toString();
    return out;
}

struct Spies {
    explicit Spies(KeyedListModel& m)
        : changed(&m, &QAbstractItemModel::dataChanged)
        , inserted(&m, &QAbstractItemModel::rowsInserted)
        , removed(&m, &QAbstractItemModel::rowsRemoved)
        , moved(&m, &QAbstractItemModel::rowsMoved)
        , reset(&m, &QAbstractItemModel::modelReset) {}
    QSignalSpy changed, inserted, removed, moved, reset;
};

TEST(KeyedListModel, AChangedRowIsUpdatedInPlaceAndTheOthersAreLeftAlone) {
    KeyedListModel m(QStringLiteral("key"));
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setRows({row("a", 1), row("b", 1), row("c", 1)});
    Spies s(m);
    m.setRows({row("a", 1), row("b", 2), row("c", 1)});
    ASSERT_EQ(s.changed.size(), 1);
    EXPECT_EQ(s.changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(s.inserted.size() + s.removed.size() + s.moved.size() + s.reset.size(), 0);
    EXPECT_EQ(m.data(m.index(1), KeyedListModel::entryRole).toMap().value("value"), 2);

    m.setRows({row("a", 1), row("b", 2), row("c", 1)});
    EXPECT_EQ(s.changed.size(), 1) << "the same list changes nothing";
}

TEST(KeyedListModel, RowsAreInsertedRemovedAndMovedByKey) {
    KeyedListModel m(QStringLiteral("key"));
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Step {
        QStringList next;
        int inserted, removed, moved;
    } steps[] = {
        {{"a", "b", "c"}, 3, 0, 0},      {{"a", "c"}, 0, 1, 0}, {{"x", "a", "c", "y"}, 2, 0, 0},
        {{"c", "x", "a", "y"}, 0, 0, 1}, {{"y", "c"}, 0, 2, 1}, {{}, 0, 2, 0},
    };
    for (const auto& step : steps) {
        Spies s(m);
        QSignalSpy count(&m, &KeyedListModel::countChanged);
        QVariantList next;
        for (const auto& k : step.next)
            next << row(k);
        const int before = m.count();
        m.setRows(next);
        EXPECT_EQ(keys(m), step.next);
        EXPECT_EQ(s.inserted.size(), step.inserted) << step.next.join(',').toStdString();
        EXPECT_EQ(s.removed.size(), step.removed) << step.next.join(',').toStdString();
        EXPECT_EQ(s.moved.size(), step.moved) << step.next.join(',').toStdString();
        EXPECT_EQ(s.reset.size(), 0);
        EXPECT_EQ(count.size(), before == m.count() ? 0 : 1);
    }
}

// A list that repeats a key keeps the first of its rows; the rows stay in
// place (no reset), and a row once doubled is never left behind later.
TEST(KeyedListModel, TheFirstOfRepeatedKeysStandsAndTheRestAreDropped) {
    KeyedListModel m(QStringLiteral("key"));
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setRows({row("a", 1), row("b", 1)});
    struct Step {
        QVariantList next;
        QStringList keys;
        QVariantList values;
    } steps[] = {
        {{row("a", 2), row("b", 1), row("a", 3)}, {"a", "b"}, {2, 1}},
        {{row("b", 1), row("b", 5), row("a", 2), row("b", 6)}, {"b", "a"}, {1, 2}},
        {{row("a", 2), QVariantMap{{"value", 9}}, row("a", 4)}, {"a"}, {2}},
        {{row("a", 2)}, {"a"}, {2}},
        {{row("c", 1), row("c", 1), row("a", 2)}, {"c", "a"}, {1, 2}},
    };
    for (const auto& step : steps) {
        Spies s(m);
        m.setRows(step.next);
        EXPECT_EQ(keys(m), step.keys) << step.keys.join(',').toStdString();
        QVariantList values;
        for (int i = 0; i < m.count(); ++i)
            values << m.data(m.index(i), KeyedListModel::entryRole).toMap().value("value");
        EXPECT_EQ(values, step.values) << step.keys.join(',').toStdString();
        EXPECT_EQ(s.reset.size(), 0);
    }
    EXPECT_EQ(m.roleNames().value(KeyedListModel::entryRole), "entry");
}

} // namespace
