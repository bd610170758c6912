#pragma once
// The held data folder (data_folder.h) and removeOwnData (data_removal.h) in
// plain Win32, without Qt, so the platform check runs them under Wine too.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quelbor::win {

class HeldFolder {
public:
    enum class State { held, absent, refused };
    HeldFolder(const std::wstring& base, const std::vector<std::wstring>& below);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    State state() const { return _state; }
    const std::wstring& why() const { return _why; }
    // The file's bytes; nullopt when absent (`*failed` false) or refused (true).
    std::optional<std::string> read(const std::wstring& name, bool* failed) const;
    bool write(const std::wstring& name, const std::string& bytes);
    bool remove(const std::wstring& name);
    bool removeAll(const std::vector<std::wstring>& names);

private:
    void closeFrom(size_t n);
    std::vector<HANDLE> _chain; // the base, then each folder below it
    std::vector<std::wstring> _below;
    std::wstring _path; // the held folder's final path
    State _state = State::absent;
    std::wstring _why;
};

bool removeOwnData(const std::wstring& base, const std::vector<std::wstring>& below,
                   const std::vector<std::wstring>& names);
bool ownFoldersAreReal(const std::wstring& base, const std::vector<std::wstring>& below);

} // namespace quelbor::win
