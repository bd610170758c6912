#include "app/platform/data_folder.h"

#include "app/platform/data_removal.h"

namespace quelbor {

std::shared_ptr<DataFolder> DataFolder::openFor(const QString& settingsPath, const QString& organisation,
                                                const QString& application) {
    const OwnDataFolder folder = ownDataFolderOf(settingsPath, organisation, application);
    return open(folder.base, folder.below);
}

bool ownFoldersAreReal(const QString& base, const QStringList& below) {
    return DataFolder::open(base, below)->state() != DataFolder::State::refused;
}

bool removeOwnData(const QString& base, const QStringList& below, const QStringList& names) {
    const auto folder = DataFolder::open(base, below);
    if (!folder->held())
        return folder->state() == DataFolder::State::absent; // nothing of ours there, or a link
    return folder->removeAll(names);
}

} // namespace quelbor
