// The desktop services page: what the tab and the search leave in view, and
// how the tiles are cut into rows.
#include "app/features/services/services_page_model.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace services_page_model_test {

using namespace services_page;

ServiceState service(std::int64_t id, const QString& name, std::optional<QString> key = std::nullopt) {
    return ServiceState{.id = id, .name = name, .key = std::move(key)};
}

ProfileState profile() {
    ProfileState p;
    p.categories = {
        {QStringLiteral("بازی"),
         {service(1, QStringLiteral("استیم"), QStringLiteral("steam")),
          service(2, QStringLiteral("Epic Games"), QStringLiteral("epic"))}},
        {QStringLiteral("هوش مصنوعی"),
         {service(3, QStringLiteral("ChatGPT")), service(4, QStringLiteral("Gemini"))}},
    };
    return p;
}

QList<std::int64_t> ids(const QList<Section>& sections) {
    QList<std::int64_t> out;
    for (const auto& s : sections)
        for (const auto& service : s.services)
            out.push_back(service.id);
    return out;
}

TEST(ServicesPage, SearchMatchesNameOrKeyIgnoringCaseAndOuterSpaces) {
    const auto p = profile();
    struct Case {
        const char* search;
        int tab;
        QList<std::int64_t> shown;
    } cases[] = {
        {"", 0, {1, 2, 3, 4}},   {"STEAM", 0, {1}}, // only the Latin key matches the Persian name
        {"  chatgpt  ", 0, {3}},                    // outer spaces do not count
        {"e", 1, {1, 2}},                           // only the chosen category
        {"gemini", 1, {}},                          // a match elsewhere still leaves the tab empty
        {"", 9, {3, 4}},                            // a tab past the end shows the last category
        {"بازی", 0, {}},                            // category names are not searched
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(sections(p, QString::fromUtf8(c.search), c.tab)), c.shown)
            << c.search << " tab " << c.tab;
    EXPECT_EQ(clampedTab(p, 9), 2);
    EXPECT_EQ(clampedTab(p, -1), 0);
}

TEST(ServicesPage, AProfileWithoutCategoriesShowsOnlyTheAllTab) {
    const ProfileState empty;
    EXPECT_EQ(pivotItems(empty), QStringList{QStringLiteral("همه")});
    EXPECT_TRUE(sections(empty, {}, 0).isEmpty());
    EXPECT_EQ(pivotItems(profile()).size(), 3);
}

TEST(ServicesPage, ColumnsFollowTheWidth) {
    const std::pair<double, int> cases[] = {{0, 2},    {459, 2},  {689, 2}, {690, 3},
                                            {1379, 5}, {1380, 6}, {3000, 6}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(columnsFor(width), columns) << width;
}

TEST(ServicesPage, FiveTilesInThreeColumnsMakeARowOfThreeAndOneOfTwo) {
    const QVariantList five{1, 2, 3, 4, 5};
    const auto rows = ServicesPageModel::rowsOf(five, 3);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toList().size(), 3);
    EXPECT_EQ(rows[1].toList(), (QVariantList{4, 5}));
}

TEST(ServicesPage, TheSearchIsStoredTrimmedAndTheTabAsChosen) {
    ServicesPageModel model;
    int changes = 0;
    QObject::connect(&model, &ServicesPageModel::changed, [&] { ++changes; });
    model.setSearch(QStringLiteral("  steam "));
    model.setSearch(QStringLiteral("steam"));
    EXPECT_EQ(model.search(), QStringLiteral("steam"));
    EXPECT_EQ(changes, 1) << "the same trimmed text is no change";
    model.setTab(2);
    EXPECT_EQ(model.tab(), 0) << "without a profile there is no category to show";
    EXPECT_TRUE(model.nothingFound());
}

} // namespace services_page_model_test
} // namespace quelbor
