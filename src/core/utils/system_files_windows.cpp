#include "utils/system_files.h"

#include <QCoreApplication>

// The installer puts the fonts in a folder beside the programs (fontconfig reads etc/fonts/fonts.conf
// there, which points at the same folder).
QString SystemFiles::iconFont()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/MaterialIcons-Regular.ttf");
}

QString SystemFiles::iconNames()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/material-icons.scss");
}
