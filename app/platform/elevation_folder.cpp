#include "app/platform/elevation_folder.h"

#include <QDir>
#include <QFileInfo>

namespace quelbor {

namespace {

bool trusted(AccessEntry::Who who) {
    return who == AccessEntry::Who::administrators || who == AccessEntry::Who::system ||
           who == AccessEntry::Who::installerService;
}

} // namespace

std::optional<QString> writableByNonAdministrator(const QList<PathRights>& paths) {
    for (const PathRights& p : paths) {
        if (p.absent)
            continue;
        if (!p.read)
            return p.path + QStringLiteral(": its rights could not be read");
        if (!trusted(p.owner))
            return p.path + QStringLiteral(": owned by an account that is not an administrator");
        if (p.noAccessList)
            return p.path + QStringLiteral(": no access list, so everyone may change it");
        for (const AccessEntry& e : p.entries) {
            // Creator-owner entries only shape what is made inside later; an
            // entry for children does not apply to the object itself.
            if (!e.writes || e.inheritOnly || e.who == AccessEntry::Who::creatorOwner || trusted(e.who))
                continue;
            return p.path + QStringLiteral(": a non-administrator may change it");
        }
    }
    return std::nullopt;
}

std::optional<QString> unsafeForElevation(const QString& program, const QStringList& loadedFiles) {
    const QFileInfo info(program);
    QList<PathRights> rights{readPathRights(QDir::toNativeSeparators(info.absolutePath())),
                             readPathRights(program)};
    for (const QString& file : loadedFiles)
        rights << readPathRights(file);
    // The program itself must be there: a missing one is not "safe".
    if (rights[1].absent)
        return program + QStringLiteral(": missing");
    return writableByNonAdministrator(rights);
}

} // namespace quelbor
