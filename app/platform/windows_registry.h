#pragma once
// Reading Windows' registry and known folders through their own functions
// (plain Win32, no Qt: the Windows checks run under Wine use it too). Texts
// are UTF-16 as Windows keeps them; a reader converts them once.

#include <optional>
#include <string>

namespace quelbor::win {

enum class Hive { currentUser, localMachine };

// A string value: REG_SZ as it is, REG_EXPAND_SZ with its %VARIABLES%
// expanded; none when the key or the value is missing or of another type.
// Values of any length (the buffer grows to what Windows says it needs).
std::optional<std::wstring> registryString(Hive hive, const std::wstring& key, const std::wstring& name);

// The folder Windows keeps for all users' program data (FOLDERID_ProgramData,
// ProgramData on the system drive, wherever Windows lives); none when the
// system has none.
std::optional<std::wstring> programDataFolder();

} // namespace quelbor::win
