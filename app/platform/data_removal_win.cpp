#include "app/platform/data_removal.h"

#include "app/platform/data_removal_core_win.h"

#include <QDir>

namespace quelbor {

namespace {

std::vector<std::wstring> wide(const QStringList& list) {
    std::vector<std::wstring> out;
    for (const QString& s : list)
        out.push_back(s.toStdWString());
    return out;
}

} // namespace

bool ownFoldersAreReal(const QString& base, const QStringList& below) {
    return win::ownFoldersAreReal(QDir::toNativeSeparators(base).toStdWString(), wide(below));
}

bool removeOwnData(const QString& base, const QStringList& below, const QStringList& names) {
    return win::removeOwnData(QDir::toNativeSeparators(base).toStdWString(), wide(below), wide(names));
}

} // namespace quelbor
