#pragma once
// removeOwnData (data_removal.h) in plain Win32, without Qt, so the platform
// check runs it under Wine too.

#include <string>
#include <vector>

namespace quelbor::win {

bool removeOwnData(const std::wstring& base, const std::vector<std::wstring>& below,
                   const std::vector<std::wstring>& names);
bool ownFoldersAreReal(const std::wstring& base, const std::vector<std::wstring>& below);

} // namespace quelbor::win
