#pragma once
// Removes this account's data of the application when asked to (the
// uninstaller's choice), possibly from an elevated process: a program of the
// same user may have put a link or junction in place of the folder, pointing
// at a folder only administrators may change. So nothing is followed, and only
// the files the application itself writes are removed.

#include <QString>
#include <QStringList>

namespace quelbor {

// `base` (the user's own data root, taken as it is), then the folders
// `below` it, each of which must be a real folder (no link, junction or other
// reparse point), the last holding the data. Removes the files of `names`
// there (a link of such a name is removed itself, never its target), then
// each folder of `below` that is left empty, deepest first. True when none of
// `names` is left; false, with nothing removed, when one of `below` is a link.
bool removeOwnData(const QString& base, const QStringList& below, const QStringList& names);
// Whether every folder of `below` is a real folder (absent ones count as real:
// nothing is there to follow).
bool ownFoldersAreReal(const QString& base, const QStringList& below);

// The data folder of a settings file at `settingsPath`, split as removeOwnData
// takes it: the organisation's and the application's folders below the data
// root when the path ends so, else only the settings file's own folder.
struct OwnDataFolder {
    QString base;
    QStringList below;
};
OwnDataFolder ownDataFolderOf(const QString& settingsPath, const QString& organisation,
                              const QString& application);

} // namespace quelbor
