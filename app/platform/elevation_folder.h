#pragma once
// Whether the application may start a program elevated from where it is
// installed. A program (or a library it loads, the adapter's DLL) that a
// non-administrator can change would run that user's code with
// administrator rights at the next consent prompt; so the helper starts
// elevated only when its folder and files can be written by administrators,
// SYSTEM and the installer service alone.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelbor {

// One allow entry of an object's access list (deny entries take nothing away
// from what the rule below needs, so they are not kept).
struct AccessEntry {
    enum class Who { administrators, system, installerService, creatorOwner, other };
    Who who = Who::other;
    bool writes = false; // write data, add files or folders, append, delete (a child), change rights or owner
    bool inheritOnly = false; // only for what is made inside later, not this object
};

// What was read of one path's rights.
struct PathRights {
    QString path;
    bool read = false;         // false: the rights could not be read (a missing file is no risk: absent)
    bool absent = false;       // the path does not exist
    bool noAccessList = false; // no access list at all: everyone may do everything
    AccessEntry::Who owner = AccessEntry::Who::other;
    QList<AccessEntry> entries;
};

// The first path a non-administrator could change, with why; none when all are safe.
std::optional<QString> writableByNonAdministrator(const QList<PathRights>& paths);

// The platform's reading of the rights (Windows: the owner and the access
// list; here: the owner and the mode bits).
PathRights readPathRights(const QString& path);

// The folder of `program` and the files in it that run elevated: the check
// the helper's start asks before its consent prompt.
std::optional<QString> unsafeForElevation(const QString& program, const QStringList& loadedFiles);

} // namespace quelbor
