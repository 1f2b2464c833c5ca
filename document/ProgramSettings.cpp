#include "ProgramSettings.h"

QSettings ProgramSettings()
{
    return QSettings(kSettingsOrganization, kSettingsApplication);
}
