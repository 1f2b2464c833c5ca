#include "Resources.h"

#include <QFile>

void InitTessalyResources()
{
    Q_INIT_RESOURCE(tessaly);
}

QString ImageResourcePath(int id)
{
    const QString gif = QStringLiteral(":/images/%1.gif").arg(id);
    if (QFile::exists(gif)) {
        return gif;
    }
    return QStringLiteral(":/images/%1.png").arg(id);
}

QString ToolbarImagePath(const char* name)
{
    return QStringLiteral(":/toolbar/%1.xpm").arg(QLatin1String(name));
}
