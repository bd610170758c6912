#include "app/platform/data_folder.h"

#include "app/platform/data_removal_core_win.h"

#include <QDebug>
#include <QDir>

namespace quelbor {

struct DataFolder::Native {
    std::unique_ptr<win::HeldFolder> folder;
};

DataFolder::~DataFolder() = default;

std::shared_ptr<DataFolder> DataFolder::open(const QString& base, const QStringList& below) {
    std::shared_ptr<DataFolder> out(new DataFolder);
    std::vector<std::wstring> names;
    for (const QString& name : below)
        names.push_back(name.toStdWString());
    out->_path = QDir::toNativeSeparators(below.isEmpty() ? base : base + QLatin1Char('/') + below.join('/'));
    out->_native = std::make_unique<Native>();
    out->_native->folder =
        std::make_unique<win::HeldFolder>(QDir::toNativeSeparators(base).toStdWString(), names);
    switch (out->_native->folder->state()) {
    case win::HeldFolder::State::held:
        out->_state = State::held;
        break;
    case win::HeldFolder::State::absent:
        out->_state = State::absent;
        break;
    case win::HeldFolder::State::refused:
        out->_state = State::refused;
        break;
    }
    out->_why = QString::fromStdWString(out->_native->folder->why());
    return out;
}

std::optional<QByteArray> DataFolder::read(const QString& name, QString* error) const {
    bool failed = false;
    const auto bytes = _native->folder->read(name.toStdWString(), &failed);
    if (failed && error)
        *error = name + QStringLiteral(": a link, a folder or unreadable");
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

bool DataFolder::write(const QString& name, const QByteArray& bytes, QString* error, bool) {
    // On Windows the folder's own access list (the user's profile) keeps the
    // file to this account.
    if (_native->folder->write(name.toStdWString(), bytes.toStdString()))
        return true;
    if (error)
        *error = name + QStringLiteral(": not stored in ") + _path;
    return false;
}

bool DataFolder::remove(const QString& name) {
    return _native->folder->remove(name.toStdWString());
}

bool DataFolder::removeAll(const QStringList& names) {
    std::vector<std::wstring> wide;
    for (const QString& name : names)
        wide.push_back(name.toStdWString());
    const bool ok = _native->folder->removeAll(wide);
    if (_native->folder->state() == win::HeldFolder::State::absent)
        _state = State::absent;
    return ok;
}

} // namespace quelbor
