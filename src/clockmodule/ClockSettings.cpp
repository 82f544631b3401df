#include "clockmodule/ClockSettings.h"

#include "base/IniFile.h"

#include <array>

namespace quarvel {

ClockSettings ClockSettings::Read(const QString& settingsPath)
{
    IniFile ini(settingsPath);
    const QString section = QStringLiteral("Options");
    ClockSettings settings;
    settings.showSeconds = ini.ReadBool(section, QStringLiteral("ShowSeconds"), true);
    settings.click = ini.ReadInteger(section, QStringLiteral("Click"), 0);
    return settings;
}

std::optional<unsigned> ClickMessage(int item)
{
    // 0 marks item 1: the date and time settings are the system's, not the program's. The
    // program's platform layer opens them once the module can ask it to; until then a click
    // with that action does nothing.
    static constexpr std::array<unsigned, 8> kMessages = {
        0x0465, // show the main window
        0,      // date and time settings
        0x0467, // random skin
        0x0468, // toggle the uptime display
        0x0469, // uptime for 5 seconds
        0x046F, // calendar
        0x0474, // toggle the time zone display
        kFastMenuMessage,
    };
    if (item < 0 || item >= static_cast<int>(kMessages.size()) || kMessages[item] == 0)
        return std::nullopt;
    return kMessages[item];
}

} // namespace quarvel
