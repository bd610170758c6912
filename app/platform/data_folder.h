#pragma once
// The application's data folder as an elevated run uses it: opened once,
// without following a link, junction or other reparse point on the way down
// from the user's data root, checked to be a real folder of this account, and
// held until the run ends. Every read, write, copy and removal names a file of
// that held folder, so a folder swapped for a link after the check is never
// reached. A program of the same user can change these folders while an
// elevated process works in them; the held folder is what keeps such a run to
// files of ours.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quelbor {

class DataFolder {
public:
    enum class State {
        held,    // a real folder of ours, open for the run
        absent,  // not there (nothing to read; an elevated run makes none)
        refused, // a link, not a folder, or someone else's: nothing is touched
    };

    // `base` (the user's data root, taken as it is), then each folder of
    // `below`, each opened from the one above it.
    static std::shared_ptr<DataFolder> open(const QString& base, const QStringList& below);
    // The folder of the settings file at `settingsPath` (see ownDataFolderOf).
    static std::shared_ptr<DataFolder> openFor(const QString& settingsPath, const QString& organisation,
                                               const QString& application);
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    State state() const { return _state; }
    bool held() const { return _state == State::held; }
    // The folder's path, for messages, and why it was refused.
    QString path() const { return _path; }
    QString why() const { return _why; }

    // The bytes of the file `name` in the folder; nullopt when it is not there
    // (or the folder is not held). A link or a folder of that name is not read
    // (`error` says so).
    std::optional<QByteArray> read(const QString& name, QString* error = nullptr) const;
    // Stores `bytes` as the file `name`, atomically: a new file of its own
    // (never an existing one, nor through a link) renamed over `name`.
    // `ownerOnly`: readable by this account alone from the first byte on.
    bool write(const QString& name, const QByteArray& bytes, QString* error = nullptr,
               bool ownerOnly = false);
    // Removes the file `name`; a link of that name goes itself, a folder stays.
    // True when it is not there afterwards.
    bool remove(const QString& name);
    // Removes the files of `names`, then each folder of `below` left empty,
    // deepest first (the folder is then no longer held). True when none of
    // `names` is left.
    bool removeAll(const QStringList& names);

private:
    DataFolder() = default;
    struct Native;
    std::unique_ptr<Native> _native;
    State _state = State::absent;
    QString _path;
    QString _why;
};

} // namespace quelbor
